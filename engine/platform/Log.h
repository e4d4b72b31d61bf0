// The log: priority and tag, as the phone's log has them. Every line goes to the journal,
// and to standard error when the host asks for it. Depends on Journal.
#pragma once

#include <string_view>

namespace engine {

enum class LogPriority : int { Verbose = 2, Debug = 3, Info = 4, Warn = 5, Error = 6 };

void log(LogPriority priority, std::string_view tag, std::string_view text);
// printf-style convenience; the text is cut at 4 KiB.
void logf(LogPriority priority, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Lines at or above this priority are also written to standard error (default: Warn).
void setLogEchoPriority(LogPriority priority);

}  // namespace engine
