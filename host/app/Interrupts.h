// Ctrl+C and SIGTERM caught for as long as an Interrupts lives, so that a headless run ends as
// the game's own end does (store saved, exit 0), also when the signal comes during the start.
// Depends on POSIX signals only.
#pragma once

#include <csignal>

namespace host {

class Interrupts {
public:
    Interrupts();
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    // Whether either signal came while one was living; stays so for the process's life.
    static bool caught();

private:
    struct sigaction oldInt_ {}, oldTerm_ {};
};

}  // namespace host
