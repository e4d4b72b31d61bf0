/*
 * Both signals share one handler that does nothing but set a flag. The destructor puts the earlier
 * signal actions back but leaves the flag as it is.
 */
#include "host/app/Interrupts.h"

namespace host {
namespace {

volatile std::sig_atomic_t interrupted = 0;

void note(int) { interrupted = 1; }

}  // namespace

Interrupts::Interrupts() {
    struct sigaction stop {};
    stop.sa_handler = note;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, &oldInt_);
    sigaction(SIGTERM, &stop, &oldTerm_);
}

Interrupts::~Interrupts() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
}

bool Interrupts::caught() { return interrupted != 0; }

}  // namespace host
