// What a script can write out: the running scene's node tree, the settings store and the
// journal, in the JSON formats the outside checks read. Depends on the engine's Node,
// SettingsStore and Journal.
#pragma once

#include <string>

namespace engine { class Node; }

namespace host {

struct SceneState {
    long long frame = 0;
    double time = 0;
    int stackDepth = 0;
    bool inTransition = false;
};

// {"frame": …, "time": …, "stack": …, "transition": …, "scene": NODE}
std::string dumpScene(const engine::Node* scene, const SceneState& state);
// One JSON object: key → value as stored.
std::string dumpStore();
// The journal so far, one JSON object a line.
std::string dumpJournal();

}  // namespace host
