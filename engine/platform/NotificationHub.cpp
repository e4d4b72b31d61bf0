// The notification hub. Registrations live in one vector in arrival order; while a post is
// running, removals only mark entries dead and the vector is compacted once the outermost
// post returns, so indices stay valid for every post in progress.
#include "engine/platform/NotificationHub.h"

#include <algorithm>

#include "engine/base/Values.h"
#include "engine/platform/Journal.h"

namespace engine {
namespace {

template <class Entries>
void dropDead(Entries& entries) {
    std::erase_if(entries, [](const auto& entry) { return !entry.live; });
}

}  // namespace

NotificationHub& NotificationHub::instance() {
    static NotificationHub hub;
    return hub;
}

void NotificationHub::addObserver(const void* observer, const std::string& name, Handler handler) {
    if (!handler) return;
    const bool known = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.live && entry.observer == observer && entry.name == name;
    });
    if (!known) entries_.push_back(Entry{observer, name, std::move(handler), true});
}

void NotificationHub::removeObserver(const void* observer, const std::string& name) {
    for (Entry& entry : entries_)
        if (entry.observer == observer && entry.name == name) entry.live = false;
    if (posting_ == 0) dropDead(entries_);
}

void NotificationHub::removeAllObservers(const void* observer) {
    for (Entry& entry : entries_)
        if (entry.observer == observer) entry.live = false;
    if (posting_ == 0) dropDead(entries_);
}

void NotificationHub::post(const std::string& name, Ref* payload) {
    const auto* text = dynamic_cast<const Text*>(payload);
    JournalEntry entry("event");
    entry.set("name", name);
    if (text) entry.set("payload", text->str());
    else entry.setNull("payload");
    entry.commit();

    // The payload must outlive every observer, even one that drops the poster's last reference.
    const RefPtr<Ref> keep(payload);
    ++posting_;
    // Observers added meanwhile sit past the end taken here and wait for the next post.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!entries_[i].live || entries_[i].name != name) continue;
        // A copy: the handler may register observers (moving the vector) or remove itself.
        const Handler handler = entries_[i].handler;
        handler(payload);
    }
    if (--posting_ == 0) dropDead(entries_);
}

std::size_t NotificationHub::observerCount() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(),
                                                  [](const Entry& entry) { return entry.live; }));
}

}  // namespace engine
