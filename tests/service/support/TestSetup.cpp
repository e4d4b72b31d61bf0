/*
 * Makes a uniquely named folder under TMPDIR, or /tmp when unset or empty, and removes it.
 */
#include "support/TestSetup.h"

#include <cstdlib>
#include <stdexcept>

namespace servicetest {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/zorbolt-service-test-XXXXXX";
    // mkdtemp fills in the X's within pattern, so path_ is set afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace servicetest
