// The embedded service's secrets: made once from the random source in a folder only the player
// can open, kept across starts, narrowed when found readable by others, and made anew when the
// file is damaged.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "game/bridge/base64.h"
#include "host/desktop/EmbeddedSecrets.h"
#include "protocol/AccountCipher.h"

namespace {

namespace fs = std::filesystem;
using host::EmbeddedSecrets;

// Only the nine permission bits are returned. A path that cannot be read gives 0, which matches
// neither 0700 nor 0600, so a missing file fails the mode checks.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class EmbeddedSecretsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zorbolt-secrets-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        // Only named here, not created: the first load() has to make both "data" and "service".
        folder_ = root_ / "data" / "service";
    }
    void TearDown() override { fs::remove_all(root_); }

    // Each call stands for one start of the service on whatever folder_ names at that moment. A
    // failure is recorded but does not stop the test.
    EmbeddedSecrets load() {
        EmbeddedSecrets secrets;
        std::string error;
        EXPECT_TRUE(EmbeddedSecrets::loadOrMake(folder_, secrets, error)) << error;
        return secrets;
    }

    fs::path root_;
    fs::path folder_;
};

TEST_F(EmbeddedSecretsTest, FirstStartMakesPrivateRandomSecretsThatLaterStartsKeep) {
    const EmbeddedSecrets made = load();
    EXPECT_EQ(modeOf(folder_), 0700u);
    EXPECT_EQ(modeOf(EmbeddedSecrets::fileIn(folder_)), 0600u);

    EXPECT_TRUE(std::regex_match(base64::base64_decode(made.credential), std::regex("zorbolt:[0-9a-f]{32}")))
        << "the credential is Base64 of user:password";
    // 64 bytes are 21 groups of three and one byte over, so Base64 needs 22 groups of four
    // characters: 88.
    for (const std::string* key : {&made.keyModulus, &made.keyDelement}) {
        EXPECT_EQ(key->size(), 88u);
        EXPECT_EQ(base64::base64_decode(*key).size(), 64u);
    }
    EXPECT_NE(made.keyModulus, made.keyDelement);
    // The sizes alone would not show that the two values belong together; a round trip through the
    // cipher does.
    const std::string sealed = protocol::AccountCipher::encrypt("ada@example.org", made.keyModulus, made.keyDelement);
    EXPECT_EQ(protocol::AccountCipher::decrypt(sealed, made.keyModulus, made.keyDelement), "ada@example.org");

    const EmbeddedSecrets again = load();
    EXPECT_EQ(again.credential, made.credential);
    EXPECT_EQ(again.keyModulus, made.keyModulus);
    EXPECT_EQ(again.keyDelement, made.keyDelement);

    folder_ = root_ / "other";
    EXPECT_NE(load().credential, made.credential) << "every install has its own";
}

TEST_F(EmbeddedSecretsTest, AFolderAndFileOthersCouldReadAreNarrowedAndKept) {
    const EmbeddedSecrets made = load();
    // fs::permissions replaces the mode by default, so the folder becomes exactly 0755 and the
    // file below 0644.
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(EmbeddedSecrets::fileIn(folder_), fs::perms::owner_read | fs::perms::owner_write |
                                                          fs::perms::group_read | fs::perms::others_read);

    // This load does the narrowing, so it must come before the mode checks.
    EXPECT_EQ(load().credential, made.credential);
    EXPECT_EQ(modeOf(folder_), 0700u);
    EXPECT_EQ(modeOf(EmbeddedSecrets::fileIn(folder_)), 0600u);
}

TEST_F(EmbeddedSecretsTest, ADamagedFileIsReplacedByNewSecrets) {
    const EmbeddedSecrets made = load();
    const std::string good = contents(EmbeddedSecrets::fileIn(folder_));
    // Each entry spoils one thing in a good file. "short key" drops the first four characters of
    // the modulus, 88 to 84: still whole Base64 groups, but only 61 bytes. "not Base64" keeps the
    // length and changes one character.
    const struct {
        const char* what;
        std::string text;
    } damaged[] = {
        {"empty", ""},
        {"no credential", std::regex_replace(good, std::regex("service.credential = .*"), "")},
        {"short key", std::regex_replace(good, std::regex("key.modulus = ...."), "key.modulus = ")},
        {"not Base64", std::regex_replace(good, std::regex("key.delement = ."), "key.delement = *")},
    };
    for (const auto& entry : damaged) {
        SCOPED_TRACE(entry.what);
        // The temporary stream is closed at the end of this statement, so the damaged text is on
        // disk before load() reads it.
        std::ofstream(EmbeddedSecrets::fileIn(folder_), std::ios::trunc) << entry.text;
        const EmbeddedSecrets fresh = load();
        EXPECT_NE(fresh.credential, made.credential);
        EXPECT_EQ(fresh.keyModulus.size(), 88u);
        EXPECT_EQ(load().keyDelement, fresh.keyDelement) << "the new secrets are kept";
        EXPECT_EQ(modeOf(EmbeddedSecrets::fileIn(folder_)), 0600u);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
        << "no temporary file is left behind";
}

TEST_F(EmbeddedSecretsTest, AFolderThatCannotBeMadeIsAReasonNotACrash) {
    // The parent must exist, or the stream below could not create its file and the folder could
    // still be made.
    fs::create_directories(root_ / "data");
    // A plain file in the folder's place blocks it even for root, whom permission bits would not
    // stop.
    std::ofstream(root_ / "data" / "service") << "a file where the folder belongs";
    EmbeddedSecrets secrets;
    std::string error;
    EXPECT_FALSE(EmbeddedSecrets::loadOrMake(folder_, secrets, error));
    EXPECT_NE(error.find("service"), std::string::npos) << error;
    EXPECT_TRUE(secrets.credential.empty());
}

}  // namespace
