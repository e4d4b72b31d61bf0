// The app-init hook and the owner of the application delegate.
#include "game/shell/AppInit.h"

#include <memory>

#include "engine/platform/Audio.h"
#include "engine/platform/Jni.h"
#include "engine/platform/Log.h"
#include "game/shell/AppDelegate.h"

namespace {

// The owner lives to the end of the process. The audio engine is made before it, so that a
// delegate still held at exit is destroyed while the audio engine it shuts down is alive.
std::unique_ptr<AppDelegate>& owner() {
    [[maybe_unused]] static engine::Audio& audio = engine::Audio::instance();
    static std::unique_ptr<AppDelegate> delegate;
    return delegate;
}

}  // namespace

extern "C" JNIEXPORT void zorbolt_app_init(JNIEnv* env) {
    engine::log(engine::LogPriority::Debug, "main", "zorbolt_app_init");
    if (env != nullptr && engine::Jni::vm() == nullptr) {
        JavaVM* vm = nullptr;
        if (env->GetJavaVM(&vm) == JNI_OK) engine::Jni::setVM(vm);
    }
    // The new delegate is made before the earlier one goes, so the engine always has one.
    owner() = std::make_unique<AppDelegate>();
}

extern "C" JNIEXPORT void zorbolt_app_shutdown() { owner().reset(); }

AppDelegate* appDelegate() { return owner().get(); }
