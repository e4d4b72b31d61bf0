// The audio switches as class-level state: what the player record's sound and music
// switches last allowed, and the folder of the audio files. No instances.
#pragma once

#include <string>

class gameSound {
public:
    gameSound() = delete;

    static inline bool bMusic = true;   // music allowed (the music switch)
    static inline bool bSound = true;   // sound allowed (the master and effects switches)
    static inline const std::string pref = "sfx/";
};
