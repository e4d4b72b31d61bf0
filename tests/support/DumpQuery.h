// Looks things up in the desktop program's scene dumps (the JSON of the `dump` script command):
// nodes by type, picture or text, the button or edit box that a tap at a point would reach, and
// the rows of the shown tables. For script tests. Depends on rapidjson only.
#pragma once

#include <functional>
#include <utility>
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

inline std::pair<float, float> centreOf(const Node& node) {
    const Node& b = node["bbox"];
    return {(b[0].GetFloat() + b[2].GetFloat()) / 2, (b[1].GetFloat() + b[3].GetFloat()) / 2};
}

// What a tap at (x, y) reaches, named as a player sees it: the caption of the topmost shown,
// enabled button there (its picture when it has no caption), or "box:" and the placeholder of a
// shown edit box there. Empty when the tap reaches neither.
inline std::string targetAt(const Node& root, float x, float y) {
    const Node* hit = nullptr;
    visit(root, [&](const Node& n, bool shown) {
        const bool button = type(n) == "MenuItemImage" && n["enabled"].GetBool();
        if (shown && (button || type(n) == "EditBox") && contains(n, x, y)) hit = &n;
    });
    if (hit == nullptr) return {};
    if (type(*hit) == "EditBox") return "box:" + field(*hit, "placeholder");
    // The caption is the label centred on the button (a message line may overlap it too).
    // Plain names, not a structured binding: clang 14 (the sanitizer build) cannot capture one.
    const std::pair<float, float> centre = centreOf(*hit);
    const float bx = centre.first, by = centre.second;
    std::string caption;
    float nearest = 0;
    visit(root, [&](const Node& n, bool shown) {
        if (!shown || type(n) != "Label" || text(n).empty()) return;
        const auto [lx, ly] = centreOf(n);
        const float distance = (lx - bx) * (lx - bx) + (ly - by) * (ly - by);
        if (contains(*hit, lx, ly) && (caption.empty() || distance < nearest)) {
            caption = text(n);
            nearest = distance;
        }
    });
    return caption.empty() ? image(*hit) : caption;
}

// The shown rows of every table, each as its labels' texts joined by "|" in drawing order.
inline std::vector<std::string> tableRows(const Node& root) {
    std::vector<std::string> rows;
    visit(root, [&](const Node& n, bool shown) {
        if (!shown || type(n) != "TableViewCell") return;
        std::string row;
        for (const Node* label : findAll(n, [](const Node& c) { return type(c) == "Label"; }))
            row += (row.empty() ? "" : "|") + text(*label);
        if (!row.empty()) rows.push_back(row);
    });
    return rows;
}

// Whether a shown label reads exactly text.
// A shown label whose first line is wanted (a message may say more on the lines after it).
inline bool showsFirstLine(const Node& root, const std::string& wanted) {
    bool found = false;
    visit(root, [&](const Node& n, bool shown) {
        found = found || (shown && type(n) == "Label" && text(n).substr(0, text(n).find('\n')) == wanted);
    });
    return found;
}

inline bool showsText(const Node& root, const std::string& wanted) {
    bool found = false;
    visit(root, [&](const Node& n, bool shown) { found = found || (shown && type(n) == "Label" && text(n) == wanted); });
    return found;
}

}  // namespace dumpq
