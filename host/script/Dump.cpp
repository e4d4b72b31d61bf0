// Node tree, store and journal dumps.
#include "host/script/Dump.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>

#include "engine/base/NumberText.h"
#include "engine/platform/Journal.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/Node.h"

namespace host {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Whole numbers print as integers (143, not 143.0), the rest as the shortest round trip.
void number(Writer& w, double value) {
    // JSON has no text for NaN or infinity, so both become null.
    if (!std::isfinite(value)) {
        // The bound of 1e15 lies below 2^53, where a double still holds every whole number, so the
        // cast is exact and cannot overflow. Negative zero also comes through here and prints as
        // 0.
        w.Null();
    } else if (value == std::floor(value) && std::fabs(value) < 1e15) {
        w.Int64(static_cast<long long>(value));
    } else {
        w.Double(value);
    }
}

// Node properties are floats: print the shortest text that reads back as the same float
// (0.65, not 0.6499999761581421).
void number(Writer& w, float value) {
    // Whole floats below ten million, and the non-finite ones, lose nothing when widened, so the
    // double overload prints them: 143.0f becomes 143 and NaN becomes null. Larger whole floats
    // and all fractions go on to the shortest text.
    if (!std::isfinite(value) || (value == std::floor(value) && std::fabs(value) < 1e7f)) {
        number(w, static_cast<double>(value));
        return;
    }
    const std::string text = engine::shortestText(value);
    // RawValue copies the text as it is and does not check it, so shortestText has to yield a
    // valid JSON number.
    w.RawValue(text.c_str(), text.size(), rapidjson::kNumberType);
}

void key(Writer& w, const char* name) { w.Key(name); }

// Writes one complete JSON object, so it may be called wherever the writer expects a value. It
// calls itself for the children, in the order the node holds them, and therefore goes as deep on
// the stack as the tree is deep.
void node(Writer& w, const engine::Node& n) {
    w.StartObject();
    key(w, "type"); w.String(n.typeName().c_str());
    key(w, "tag"); w.Int(n.tag());
    key(w, "x"); number(w, n.position().x);
    key(w, "y"); number(w, n.position().y);
    key(w, "z"); w.Int(n.localZOrder());
    key(w, "ax"); number(w, n.anchorPoint().x);
    key(w, "ay"); number(w, n.anchorPoint().y);
    key(w, "w"); number(w, n.contentSize().width);
    key(w, "h"); number(w, n.contentSize().height);
    key(w, "sx"); number(w, n.scaleX());
    key(w, "sy"); number(w, n.scaleY());
    key(w, "rot"); number(w, n.rotation());
    key(w, "flipX"); w.Bool(n.flippedX());
    key(w, "visible"); w.Bool(n.isVisible());
    key(w, "color");
    w.StartArray(); w.Int(n.color().r); w.Int(n.color().g); w.Int(n.color().b); w.EndArray();
    key(w, "opacity"); w.Int(n.opacity());
    engine::Rect box = n.worldBoundingBox();
    key(w, "bbox");
    // The four numbers are two corners, minimum X and Y and then maximum X and Y, not a corner and
    // a size.
    w.StartArray();
    number(w, box.minX()); number(w, box.minY()); number(w, box.maxX()); number(w, box.maxY());
    w.EndArray();
    key(w, "actions"); w.Uint64(n.runningActionCount());
    engine::Node::Fields fields;
    n.kindFields(fields);
    // Each kind of node adds its own fields as finished JSON text. They are copied in unchecked,
    // so one malformed value would spoil the whole dump, and a name already used above would
    // appear twice in the object.
    for (const auto& [name, json] : fields) {
        w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
        w.RawValue(json.c_str(), json.size(), rapidjson::kObjectType);
    }
    key(w, "children");
    w.StartArray();
    for (const engine::Node* child : n.children()) node(w, *child);
    w.EndArray();
    w.EndObject();
}

}  // namespace

// The time is rounded to six decimals before printing: 2.0000000001 becomes 2 and is written as
// the integer 2. A null scene still gives the key, with null as its value.
std::string dumpScene(const engine::Node* scene, const SceneState& state) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    key(w, "frame"); w.Int64(state.frame);
    // Engine time is a sum of frame intervals; microseconds are all it means.
    key(w, "time"); number(w, std::round(state.time * 1e6) / 1e6);
    key(w, "stack"); w.Int(state.stackDepth);
    key(w, "transition"); w.Bool(state.inTransition);
    key(w, "scene");
    if (scene) node(w, *scene); else w.Null();
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

std::string dumpStore() {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    for (const auto& [name, value] : engine::SettingsStore::instance().entries()) {
        w.Key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()));
        // Each stored type keeps its JSON kind, so a reader can tell true from 1. What is not a
        // bool, int or string goes to number(), where the value's own type picks the float or the
        // double overload.
        std::visit([&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) w.Bool(v);
            else if constexpr (std::is_same_v<T, int>) w.Int(v);
            else if constexpr (std::is_same_v<T, std::string>) w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
            else number(w, v);
        }, value);
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

std::string dumpJournal() {
    std::string text;
    for (const std::string& line : engine::Journal::instance().lines()) {
        text += line;
        text += '\n';
    }
    return text;
}


}  // namespace host
