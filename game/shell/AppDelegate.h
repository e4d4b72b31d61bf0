// The application delegate: answers the engine's lifecycle (launch, background, foreground)
// and chooses the first scene. One lives per process, in the owner the app-init hook fills.
// Depends on the engine's application, director, view, files and audio, and on the bridge,
// the player record, the cross-promotion screen and the splash scene.
#pragma once

#include "engine/app/Application.h"

namespace engine { class Scene; }

class AppDelegate : public engine::Application {
public:
    AppDelegate() = default;
    // Shuts the audio engine down.
    ~AppDelegate() override;

    engine::GLContextAttrs glContextAttrs() const override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The first scene of a launch: the splash scene, or the cross-promotion screen when
    // adverts are supported, its pictures are present and the consent text is not "0".
    static engine::Scene* firstScene(bool bAdSupported);
};
