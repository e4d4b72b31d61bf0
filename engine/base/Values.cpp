// Text, list and dictionary objects.
#include "engine/base/Values.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

Text* Text::create(std::string_view value) {
    auto* text = new Text();
    text->value_.assign(value);
    text->autorelease();
    return text;
}

Text* Text::createWithFormat(const char* format, ...) {
    std::vector<char> buffer(kFormatLimit + 1);
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    auto* text = new Text();
    // vsnprintf returns the length of the full result, not what it stored: for 150000 characters
    // written is 150000 while the buffer holds 102399 and a terminator, hence the min. Zero or a
    // negative error code leaves the text empty.
    if (written > 0) text->value_.assign(buffer.data(), std::min<std::size_t>(written, kFormatLimit));
    text->autorelease();
    return text;
}

int Text::intValue() const { return std::atoi(value_.c_str()); }
float Text::floatValue() const { return std::strtof(value_.c_str(), nullptr); }
bool Text::boolValue() const {
    // Only these exact spellings are false; "False", "0.0" and " 0" count as true.
    return !(value_.empty() || value_ == "0" || value_ == "false");
}

List* List::create() {
    auto* list = new List();
    list->autorelease();
    return list;
}

void List::add(Ref* object) {
    object->retain();
    items_.push_back(object);
}

void List::removeAt(std::size_t index) {
    // at() throws for a bad index before anything has changed. The entry then goes before the
    // release, because the release may destroy the object and run code that looks at this list.
    Ref* object = items_.at(index);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    object->release();
}

void List::clear() {
    std::vector<Ref*> old;
    // The list is already empty when the releases run, so code they trigger cannot meet
    // half-released entries.
    old.swap(items_);
    for (Ref* object : old) object->release();
}

List::~List() { clear(); }

Dictionary* Dictionary::create() {
    auto* dict = new Dictionary();
    dict->autorelease();
    return dict;
}

void Dictionary::set(const std::string& key, Ref* object) {
    // Retaining first means that storing the same object under its key again cannot drop its last
    // reference.
    object->retain();
    auto [it, inserted] = items_.try_emplace(key, object);
    if (!inserted) {
        it->second->release();
        it->second = object;
    }
}

Ref* Dictionary::get(const std::string& key) const {
    auto it = items_.find(key);
    return it == items_.end() ? nullptr : it->second;
}

void Dictionary::remove(const std::string& key) {
    auto it = items_.find(key);
    if (it == items_.end()) return;
    Ref* object = it->second;
    items_.erase(it);
    object->release();
}

Dictionary::~Dictionary() {
    for (auto& [key, object] : items_) object->release();
}

}  // namespace engine
