// The notification hub: named events delivered synchronously to every observer, in the
// order they registered. One registration per observer and name. Depends on Ref, Journal.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class NotificationHub {
public:
    using Handler = std::function<void(Ref* payload)>;

    static NotificationHub& instance();

    // A repeated registration of the same observer and name is ignored.
    void addObserver(const void* observer, const std::string& name, Handler handler);
    void removeObserver(const void* observer, const std::string& name);
    void removeAllObservers(const void* observer);
    // Every observer of name runs before post returns; observers may add or remove
    // observers meanwhile (those removed are not called, those added wait for the next post).
    void post(const std::string& name, Ref* payload = nullptr);

    std::size_t observerCount() const;

private:
    struct Entry {
        const void* observer;
        std::string name;
        Handler handler;
        bool live;
    };
    std::vector<Entry> entries_;
    int posting_ = 0;
};

}  // namespace engine
