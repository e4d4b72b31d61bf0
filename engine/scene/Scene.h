// A scene: the root of one screen's node tree, the size of the design area. The director runs
// scenes; everything drawn and touched belongs to the running one. Depends on Node, Director.
#pragma once

#include "engine/scene/Node.h"

namespace engine {

class Scene : public Node {
public:
    static Scene* create();
    bool init() override;
};

}  // namespace engine
