// help: the full-screen picture that explains the game, with a close button that pops back
// to the screen that pushed it. Depends on GraphicsBase and javaInvoke.
#pragma once

#include "engine/scene/Scene.h"
#include "game/screenkit/GraphicsBase.h"

class help : public GraphicsBase {
public:
    // A new scene holding one new help layer (without it when initialisation fails).
    static engine::Scene* scene();

    ~help() override;
    bool init() override;

    void closeCallback(engine::Ref* sender);

protected:
    template <class T, class... Args>
    friend T* engine::createInitialised(Args&&... args);
    help() = default;
};
