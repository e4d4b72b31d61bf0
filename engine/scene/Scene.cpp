// Scenes take the design size at creation; the anchor stays at the bottom-left corner.
#include "engine/scene/Scene.h"

#include "engine/app/Director.h"

namespace engine {

Scene* Scene::create() { return createInitialised<Scene>(); }

bool Scene::init() {
    setContentSize(Director::instance().designSize());
    return true;
}

}  // namespace engine
