// The library's entry from the engine's glue: the exported app-init hook that makes the one
// application delegate, and the process-wide owner that holds it. A host calls JNI_OnLoad (or
// installs its Java VM), then zorbolt_app_init, then launches the delegate; at the end it
// calls zorbolt_app_shutdown. Depends on jni.h and AppDelegate.
#pragma once

#include <jni.h>

class AppDelegate;

extern "C" {

// Logs one debug line with tag "main" and puts a new delegate in the owner, destroying any
// earlier one. env may be null; otherwise its Java VM becomes the engine's when none is kept yet.
JNIEXPORT void zorbolt_app_init(JNIEnv* env);
// Destroys the delegate, which shuts the audio engine down; nothing when there is none.
JNIEXPORT void zorbolt_app_shutdown();

}  // extern "C"

// The delegate the owner holds, or null.
AppDelegate* appDelegate();
