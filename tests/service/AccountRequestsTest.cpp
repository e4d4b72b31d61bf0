// The account requests through HTTP: sign-up, login with its limits, password recovery into
// the outbox, the profile (whose password stays empty) and its update.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "protocol/AccountCipher.h"
#include "support/ServiceFixture.h"

namespace servicetest {
namespace {

namespace endpoints = protocol::endpoints;

using AccountRequestsTest = ServiceFixture;

// The error_code form of the iterator turns a missing outbox directory into an empty range instead
// of an exception, so a test can check for no mail before any was written. The order of the
// entries is unspecified, so with more than one mail an index does not tell which came first.
std::vector<std::filesystem::path> outbox(const std::filesystem::path& dataDir) {
    std::vector<std::filesystem::path> files;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir / "outbox", ignored)) files.push_back(entry.path());
    return files;
}

// A file that cannot be opened reads as empty text. On POSIX the stream translates nothing, so the
// carriage returns that the password patterns below look for survive the reading.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_P(AccountRequestsTest, SignUpRefusesTakenIdsAndAddressesAndUnusableInput) {
    // This account is the one the first two cases collide with, so it has to exist before them.
    ASSERT_TRUE(signUp("ann", "secret-1", "ann@example.com").succeeded());
    struct Case {
        const char* what;
        std::string uid, password, email;
        std::string error;
    };
    // Each case is meant to break one rule only: "12345", for instance, has five characters where
    // six are the least. The last case leaves its error empty, which means that only the failed
    // status is checked. Its line break would start a second header if the address were copied
    // into a mail as it is.
    const Case cases[] = {
        {"taken user id", "ann", "secret-2", "other@example.com", "This user id is taken"},
        {"taken address, other case", "ann2", "secret-2", "ANN@example.com", "This e-mail address has an account already"},
        {"no user id", "", "secret-2", "x@example.com", "A user id is needed"},
        {"short password", "ann3", "12345", "y@example.com", "The password needs at least 6 characters"},
        {"not an address", "ann4", "secret-2", "nobody", "That e-mail address does not look right"},
        {"header in the address", "ann5", "secret-2", "a@b.c>\r\nBcc: <x@y.z", ""},
    };
    for (const Case& c : cases) {
        const HttpResult reply = signUp(c.uid, c.password, c.email);
        EXPECT_EQ(reply.text("status"), "failed") << c.what;
        if (!c.error.empty()) {
            EXPECT_EQ(reply.text("error"), c.error) << c.what;
        }
    }
    // The refused sign-up for the taken id must not have replaced the password of the first
    // account, and the one refused for its address must not have left a half-made account behind.
    EXPECT_EQ(login("ann", "secret-1").text("valid"), "yes");
    EXPECT_EQ(login("ann2", "secret-2").text("valid"), "no");
}

TEST_P(AccountRequestsTest, LoginAnswersValidWithThePrivateIdOnlyForTheRightPassword) {
    ASSERT_TRUE(signUp("bob", "correct horse", "bob@example.com").succeeded());
    const HttpResult good = login("bob", "correct horse");
    EXPECT_TRUE(good.succeeded());
    EXPECT_EQ(good.text("valid"), "yes");
    // The second login has to give the same id as the first: it belongs to the account, not to one
    // login.
    EXPECT_EQ(good.text("pid").size(), 32u);
    EXPECT_EQ(login("bob", "correct horse").text("pid"), good.text("pid"));
    // A wrong password is an answered question, not a failed request: the status stays good and
    // only "valid" says no, with an empty pid. An unknown user id gets the same answer as a wrong
    // password. Only the first pair names its type; the braces after it take theirs from there.
    for (const auto& [uid, password] : {std::pair{"bob", "Correct horse"}, {"bob", ""}, {"bobby", "correct horse"}, {"", ""}}) {
        const HttpResult bad = login(uid, password);
        EXPECT_TRUE(bad.succeeded()) << uid << "/" << password;
        EXPECT_EQ(bad.text("valid"), "no");
        EXPECT_EQ(bad.text("pid"), "");
    }
}

TEST_P(AccountRequestsTest, FailedLoginsAreLimitedPerAccountAndTheLimitPasses) {
    ASSERT_TRUE(signUp("carl", "secret-1", "carl@example.com").succeeded());
    // These five failures are still answered with a plain "no". The sixth attempt is the first to
    // be refused outright, and it carries the right password to show that the limit is checked
    // regardless of it.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(login("carl", "wrong-pass").text("valid"), "no");
    // Now even the right password waits.
    const HttpResult locked = login("carl", "secret-1");
    EXPECT_EQ(locked.text("status"), "failed");
    EXPECT_NE(locked.text("error").find("Too many failed logins"), std::string::npos);
    // Moves the test's clock on by 960 seconds, so the limit runs out without any waiting.
    now_ += 16 * 60;
    EXPECT_EQ(login("carl", "secret-1").text("valid"), "yes");
}

TEST_P(AccountRequestsTest, FailedLoginsAreLimitedPerClientAddressAcrossAccounts) {
    ASSERT_TRUE(signUp("dora", "secret-1", "dora@example.com").succeeded());
    // Each guess uses another user id, so none of these accounts comes near its own limit of five.
    // The refusal that follows for "dora", who has no failed login yet, can therefore come only
    // from the count kept for the client.
    for (int i = 0; i < 20; ++i) login("guess" + std::to_string(i), "wrong-pass");
    EXPECT_EQ(login("dora", "secret-1").text("status"), "failed");
    // The count is in the store: a restarted service still knows it.
    restart();
    EXPECT_EQ(login("dora", "secret-1").text("status"), "failed");
    now_ += 16 * 60;
    EXPECT_EQ(login("dora", "secret-1").text("valid"), "yes");
}

TEST_P(AccountRequestsTest, PasswordRecoveryMailsATemporaryPasswordThatReplacesTheOldOnUse) {
    ASSERT_TRUE(signUp("eve", "old-secret", "Eve@Example.com").succeeded());
    // An address without an account answers as one with an account does: the reply tells no one who plays.
    EXPECT_TRUE(call(endpoints::pwdreset, RequestJson().text("email", seal("nobody@example.com")).str()).succeeded());
    EXPECT_TRUE(outbox(dataDir()).empty());

    ASSERT_TRUE(call(endpoints::pwdreset, RequestJson().text("email", seal("eve@example.com")).str()).succeeded());
    const auto files = outbox(dataDir());
    ASSERT_EQ(files.size(), 1u);
    // The file holds a working password, so its permission bits must be exactly read and write for
    // its owner (0600).
    EXPECT_EQ(std::filesystem::status(files[0]).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::string mail = readFile(files[0]);
    // The request spelled the address in lower case, yet the mail goes to the spelling given at
    // sign-up: the lookup ignores case and the account keeps its own form.
    EXPECT_NE(mail.find("To: <Eve@Example.com>"), std::string::npos);
    std::smatch found;
    // The password is found as the letters and digits on a line indented by four spaces and ended
    // by a carriage return. The match points into the mail's text, so that string has to outlive
    // it.
    ASSERT_TRUE(std::regex_search(mail, found, std::regex("\n    ([A-Za-z0-9]+)\r")));
    const std::string temporary = found[1];
    EXPECT_EQ(temporary.size(), 10u) << "the game's password box takes ten characters";
    // The log says where the mail went, not to whom nor what it says.
    bool logged = false;
    // Searching for "xample.com" without its first letter catches both "Example.com" and
    // "example.com", so neither spelling of the address can slip into the log unnoticed.
    for (const std::string& line : logLines()) {
        logged = logged || line.find(files[0].string()) != std::string::npos;
        EXPECT_EQ(line.find(temporary), std::string::npos);
        EXPECT_EQ(line.find("xample.com"), std::string::npos);
    }
    EXPECT_TRUE(logged);

    // The order of these two logins matters: the first, with the old password, cancels the mailed
    // one, and the second shows that it is gone.
    EXPECT_EQ(login("eve", "old-secret").text("valid"), "yes");  // asking for a mail locks nobody out
    EXPECT_EQ(login("eve", temporary).text("valid"), "no") << "the owner's own login ends a mailed password";

    ASSERT_TRUE(call(endpoints::pwdreset, RequestJson().text("email", seal("eve@example.com")).str()).succeeded());
    std::string second;
    // The outbox now holds both mails in no known order, so the new password is picked as the one
    // that differs from the first. It is copied out at once, since the match points into text that
    // ends with the loop round.
    for (const auto& file : outbox(dataDir())) {
        const std::string text = readFile(file);
        if (std::regex_search(text, found, std::regex("\n    ([A-Za-z0-9]+)\r")) && found[1] != temporary) second = found[1];
    }
    ASSERT_EQ(second.size(), 10u);
    // The first use makes the mailed password the account's own: the old one stops working, and
    // the mailed one is good for more than a single login.
    EXPECT_EQ(login("eve", second).text("valid"), "yes");
    EXPECT_EQ(login("eve", "old-secret").text("valid"), "no");
    EXPECT_EQ(login("eve", second).text("valid"), "yes");
}

TEST_P(AccountRequestsTest, APasswordChangeEndsAMailedPassword) {
    const std::string pid = account("gus", "old-secret", "gus@example.com");
    ASSERT_TRUE(call(endpoints::pwdreset, RequestJson().text("email", seal("gus@example.com")).str()).succeeded());
    std::smatch found;
    const std::string mail = readFile(outbox(dataDir()).at(0));
    ASSERT_TRUE(std::regex_search(mail, found, std::regex("\n    ([A-Za-z0-9]+)\r")));
    const std::string temporary = found[1];
    // No login happens between the mail and this update, so only the change of password can be
    // what ends the mailed one.
    ASSERT_TRUE(call(endpoints::updateprofile, RequestJson().text("name", "Gus").text("email", seal("gus@example.com"))
                                                   .text("pid", pid).text("pass", seal("new-secret")).text("city", "")
                                                   .text("cont", "").str()).succeeded());
    EXPECT_EQ(login("gus", temporary).text("valid"), "no");
    EXPECT_EQ(login("gus", "new-secret").text("valid"), "yes");
}

TEST_P(AccountRequestsTest, ATemporaryPasswordExpiresAfterAnHour) {
    ASSERT_TRUE(signUp("finn", "old-secret", "finn@example.com").succeeded());
    ASSERT_TRUE(call(endpoints::pwdreset, RequestJson().text("email", seal("finn@example.com")).str()).succeeded());
    const std::string mail = readFile(outbox(dataDir()).at(0));
    std::smatch found;
    ASSERT_TRUE(std::regex_search(mail, found, std::regex("\n    ([A-Za-z0-9]+)\r")));
    // 3601 seconds is one past the hour. Nobody logs in with the old password before, so age is
    // the only reason left for the refusal.
    now_ += 3601;
    EXPECT_EQ(login("finn", found[1].str()).text("valid"), "no");
}

TEST_P(AccountRequestsTest, AnUnreachableMailServerIsAFailureAndLeavesThePasswordAlone) {
    // The loopback address with port 1 is a place where no mail server is expected to listen, so
    // the attempt fails without leaving the machine.
    restart([](service::ServiceSettings& s) { s.smtpUrl = "smtp://127.0.0.1:1"; });
    ASSERT_TRUE(signUp("hal", "secret-1", "hal@example.com").succeeded());
    const HttpResult reply = call(endpoints::pwdreset, RequestJson().text("email", seal("hal@example.com")).str());
    EXPECT_EQ(reply.text("status"), "failed");
    EXPECT_EQ(reply.text("error"), "The password mail could not be sent; please try again later");
    EXPECT_TRUE(outbox(dataDir()).empty());
    EXPECT_EQ(login("hal", "secret-1").text("valid"), "yes");
}

TEST_P(AccountRequestsTest, ResetMailsAreLimited) {
    ASSERT_TRUE(signUp("gus", "secret-1", "gus@example.com").succeeded());
    const std::string body = RequestJson().text("email", seal("gus@example.com")).str();
    // Three mails are allowed, the fourth request fails, and the outbox count shows that the
    // refused one wrote nothing.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(call(endpoints::pwdreset, body).succeeded());
    EXPECT_FALSE(call(endpoints::pwdreset, body).succeeded());
    EXPECT_EQ(outbox(dataDir()).size(), 3u);
}

TEST_P(AccountRequestsTest, ProfileSendsTheAddressSealedAndNeverThePassword) {
    const std::string pid = account("hana", "secret-1", "hana@example.com");
    const HttpResult profile = call(endpoints::profile, RequestJson().text("pid", pid).str());
    ASSERT_TRUE(profile.succeeded()) << profile.body;
    EXPECT_EQ(profile.text("name"), "Player");
    EXPECT_EQ(open(profile.text("email")), "hana@example.com");
    EXPECT_EQ(profile.text("pass"), "");
    EXPECT_EQ(profile.text("city"), "");
    EXPECT_EQ(profile.text("cont"), "");
    // The whole body is searched, not just the "pass" field, so the password cannot hide under
    // another name. "argon2" is part of the usual encoded form of such a hash, which would give
    // away a stored one.
    EXPECT_EQ(profile.body.find("secret-1"), std::string::npos);
    EXPECT_EQ(profile.body.find("argon2"), std::string::npos);
}

TEST_P(AccountRequestsTest, UpdateProfileChangesTheProfileAndKeepsThePasswordWhenItIsEmpty) {
    const std::string pid = account("ivan", "secret-1", "ivan@example.com");
    account("jo", "secret-1", "jo@example.com");
    // The address is sealed here but the password is passed on as given, so a caller can send a
    // sealed empty text and a bare empty one. Both must mean that the password stays.
    const auto update = [&](const std::string& email, const std::string& sealedPass) {
        return call(endpoints::updateprofile, RequestJson()
                                                  .text("name", "Ivan")
                                                  .text("email", seal(email))
                                                  .text("pid", pid)
                                                  .text("pass", sealedPass)
                                                  .text("city", "Riga")
                                                  .text("cont", "Latvia")
                                                  .str());
    };
    ASSERT_TRUE(update("ivan@example.org", seal("")).succeeded());
    ASSERT_TRUE(update("ivan@example.org", "").succeeded());  // an Encrypt that gave nothing
    EXPECT_EQ(login("ivan", "secret-1").text("valid"), "yes");
    const HttpResult profile = call(endpoints::profile, RequestJson().text("pid", pid).str());
    EXPECT_EQ(profile.text("name"), "Ivan");
    EXPECT_EQ(profile.text("city"), "Riga");
    EXPECT_EQ(profile.text("cont"), "Latvia");
    EXPECT_EQ(open(profile.text("email")), "ivan@example.org");

    ASSERT_TRUE(update("ivan@example.org", seal("new-secret")).succeeded());
    EXPECT_EQ(login("ivan", "secret-1").text("valid"), "no");
    EXPECT_EQ(login("ivan", "new-secret").text("valid"), "yes");

    // Another account's address is refused even in other case, and a new password of five
    // characters is refused too. The login after them shows that neither attempt touched the
    // current password.
    EXPECT_EQ(update("JO@example.com", "").text("error"), "This e-mail address has an account already");
    EXPECT_EQ(update("ivan@example.org", seal("short")).text("status"), "failed");
    EXPECT_EQ(login("ivan", "new-secret").text("valid"), "yes");
}

TEST_P(AccountRequestsTest, ProfileRequestsNeedTheAccountsPrivateId) {
    account("kim");
    // The last two would match if the id were pasted into an SQL statement or compared as a LIKE
    // pattern; they must be treated as plain text that belongs to no account.
    const std::string forged[] = {"", "00000000000000000000000000000000", "' OR '1'='1", "%"};
    for (const std::string& pid : forged) {
        EXPECT_EQ(call(endpoints::profile, RequestJson().text("pid", pid).str()).text("status"), "failed") << pid;
        const HttpResult update = call(endpoints::updateprofile, RequestJson()
                                                                     .text("name", "X")
                                                                     .text("email", seal("x@example.com"))
                                                                     .text("pid", pid)
                                                                     .text("pass", seal("hijacked!"))
                                                                     .text("city", "")
                                                                     .text("cont", "")
                                                                     .str());
        EXPECT_EQ(update.text("status"), "failed") << pid;
    }
    // The old password still works, so none of the refused updates changed it on the way.
    EXPECT_EQ(login("kim", "secret-1").text("valid"), "yes");
}

TEST_P(AccountRequestsTest, TextsSealedWithOtherKeysAreRefused) {
    // 86 letters and two padding signs make 88 characters, the length of 64 bytes in Base64, so
    // this key has a proper form and is merely a different one.
    const std::string otherKey = std::string(86, 'A') + "==";
    const std::string foreign = protocol::AccountCipher::encrypt("mallory", otherKey, otherKey);
    // Text that cannot be opened fails the request and names the keys as the reason. It must not
    // look like a wrong password, which would answer with a good status and "valid" set to "no".
    const HttpResult reply = call(endpoints::login, RequestJson().text("uid", foreign).text("pass", foreign).str());
    EXPECT_EQ(reply.text("status"), "failed");
    EXPECT_NE(reply.text("error").find("different keys"), std::string::npos);
}

// Runs each test above once for every store that testStores() lists, so both the rules and the
// counts must hold on all of them.
INSTANTIATE_TEST_SUITE_P(Stores, AccountRequestsTest, ::testing::ValuesIn(testStores()), StoreName());

}  // namespace
}  // namespace servicetest
