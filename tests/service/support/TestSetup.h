// What the service's tests and benchmark share: the credential and key texts a test service
// is set up with, and a temporary folder that goes with everything in it. Depends on nothing.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace servicetest {

// Base64 of the bytes 0..63 and 64..127: the key texts the tests' game would be set up with.
inline const std::string kModulus = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+Pw==";
inline const std::string kDelement = "QEFCQ0RFRkdISUpLTE1OT1BRUlNUVVZXWFlaW1xdXl9gYWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7fH1+fw==";
inline const std::string kCredential = "dGVzdDpzZWNyZXQ=";
inline const std::string kGame = "zorbo";

// The environment a zorbolt-service program of the tests runs in: the secrets above, its data
// folder, nothing of the test's own environment.
inline std::map<std::string, std::string> programEnvironment(const std::filesystem::path& dataDir) {
    return {{"ZORBOLT_SERVICE_CREDENTIAL", kCredential},
            {"ZORBOLT_SERVICE_KEY_MODULUS", kModulus},
            {"ZORBOLT_SERVICE_KEY_DELEMENT", kDelement},
            {"ZORBOLT_SERVICE_DATA_DIR", dataDir.string()},
            {"PATH", "/usr/bin:/bin"}};
}

// A folder removed with everything in it when it goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace servicetest
