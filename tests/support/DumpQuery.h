// Looks things up in the desktop program's scene dumps (the JSON of the `dump` script command):
// nodes by type, picture or text, and the button that a tap at a point would reach. For script
// tests. Depends on rapidjson only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

namespace dumpq {

using Node = rapidjson::Value;

inline std::string field(const Node& node, const char* key) {
    return node.IsObject() && node.HasMember(key) && node[key].IsString() ? node[key].GetString() : std::string();
}
inline std::string type(const Node& node) { return field(node, "type"); }
inline std::string image(const Node& node) { return field(node, "image"); }
inline std::string text(const Node& node) { return field(node, "text"); }

// Every node under root (root included) in drawing order, with whether it is shown: a node is
// shown when it and all its ancestors are visible.
inline void visit(const Node& root, const std::function<void(const Node&, bool shown)>& each, bool shown = true) {
    if (!root.IsObject()) return;
    shown = shown && root.HasMember("visible") && root["visible"].GetBool();
    each(root, shown);
    if (!root.HasMember("children")) return;
    for (const Node& child : root["children"].GetArray()) visit(child, each, shown);
}

inline std::vector<const Node*> findAll(const Node& root, const std::function<bool(const Node&)>& match) {
    std::vector<const Node*> found;
    visit(root, [&](const Node& n, bool) {
        if (match(n)) found.push_back(&n);
    });
    return found;
}

inline const Node* findFirst(const Node& root, const std::function<bool(const Node&)>& match) {
    const std::vector<const Node*> found = findAll(root, match);
    return found.empty() ? nullptr : found.front();
}

inline const Node* ofType(const Node& root, const std::string& wanted) {
    return findFirst(root, [&](const Node& n) { return type(n) == wanted; });
}

inline const Node* withImage(const Node& root, const std::string& wanted) {
    return findFirst(root, [&](const Node& n) { return image(n) == wanted; });
}

inline const Node* withText(const Node& root, const std::string& wanted) {
    return findFirst(root, [&](const Node& n) { return type(n) == "Label" && text(n) == wanted; });
}

// The first layer of the running scene (what the journal's scene lines call "layer"), or null.
inline const Node* layer(const rapidjson::Document& dump) {
    if (!dump.IsObject() || !dump.HasMember("scene")) return nullptr;
    const Node& children = dump["scene"]["children"];
    return children.Empty() ? nullptr : &children[0];
}
inline std::string layerType(const rapidjson::Document& dump) {
    const Node* first = layer(dump);
    return first ? type(*first) : std::string();
}

inline bool contains(const Node& node, float x, float y) {
    const Node& b = node["bbox"];
    return b[0].GetFloat() <= x && x <= b[2].GetFloat() && b[1].GetFloat() <= y && y <= b[3].GetFloat();
}

// The picture of the topmost shown, enabled button whose box holds (x, y): the one a tap
// there reaches. Empty when no button is there.
inline std::string buttonAt(const Node& root, float x, float y) {
    std::string hit;
    visit(root, [&](const Node& n, bool shown) {
        if (shown && type(n) == "MenuItemImage" && n["enabled"].GetBool() && contains(n, x, y)) hit = image(n);
    });
    return hit;
}

}  // namespace dumpq
