// The engine's reference-counted value objects: text, list and dictionary.
// Event payloads and the game's shared data travel in these. Depends on Ref.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {

class Text : public Ref {
public:
    // The longest text a formatted text object holds; longer results are cut.
    static constexpr std::size_t kFormatLimit = 102399;

    static Text* create(std::string_view value);
    // printf-style; the result is cut to kFormatLimit bytes.
    static Text* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

    const std::string& str() const { return value_; }
    const char* c_str() const { return value_.c_str(); }
    int intValue() const;
    float floatValue() const;
    bool boolValue() const;

private:
    std::string value_;
};

class List : public Ref {
public:
    static List* create();
    void add(Ref* object);
    Ref* at(std::size_t index) const { return items_.at(index); }
    std::size_t count() const { return items_.size(); }
    void removeAt(std::size_t index);
    void clear();
    ~List() override;

private:
    std::vector<Ref*> items_;
};

class Dictionary : public Ref {
public:
    static Dictionary* create();
    void set(const std::string& key, Ref* object);
    Ref* get(const std::string& key) const;
    void remove(const std::string& key);
    std::size_t count() const { return items_.size(); }
    ~Dictionary() override;

private:
    std::map<std::string, Ref*> items_;
};

}  // namespace engine
