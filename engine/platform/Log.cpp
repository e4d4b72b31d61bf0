// Log lines: journaled always, echoed to standard error from the echo priority up.
#include "engine/platform/Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/platform/Journal.h"

namespace engine {
namespace {

LogPriority& echoPriority() {
    static LogPriority priority = LogPriority::Warn;
    return priority;
}

char priorityLetter(LogPriority priority) {
    switch (priority) {
        case LogPriority::Verbose: return 'V';
        case LogPriority::Debug: return 'D';
        case LogPriority::Info: return 'I';
        case LogPriority::Warn: return 'W';
        case LogPriority::Error: return 'E';
    }
    return '?';
}

// Logged text may come from outside (a reply, a file name); control bytes must not reach a terminal.
std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '?';
    return out;
}

}  // namespace

void log(LogPriority priority, std::string_view tag, std::string_view text) {
    JournalEntry("log").set("prio", static_cast<int>(priority)).set("tag", tag).set("text", text).commit();
    if (priority >= echoPriority()) {
        std::fprintf(stderr, "%c/%s: %s\n", priorityLetter(priority), printable(tag).c_str(),
                     printable(text).c_str());
    }
}

void logf(LogPriority priority, const char* tag, const char* format, ...) {
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (written < 0) buffer[0] = '\0';
    log(priority, tag ? tag : "", buffer);
}

void setLogEchoPriority(LogPriority priority) { echoPriority() = priority; }

}  // namespace engine
