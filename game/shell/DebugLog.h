// The tag of the game's own debug lines in the log (priority debug), apart from the bridge's
// "JavaInvoke" lines. Write them with engine::logf(engine::LogPriority::Debug, kDebugLogTag, …).
#pragma once

inline constexpr const char* kDebugLogTag = "Zorbolt";
