// What a hostile or broken client may send: bodies that are no JSON object, too large or too
// deep, members of the wrong type, control characters, SQL in every member, a wrong
// credential. Each gets a failure reply and changes nothing; texts are kept verbatim.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <set>
#include <thread>

#include "support/ServiceFixture.h"

namespace servicetest {
namespace {

namespace endpoints = protocol::endpoints;

using HostileInputTest = ServiceFixture;

// The outer object is the first level and the arrays make up the rest, so nested(33) opens one
// brace and 32 brackets. The depth must be at least 1: with 0 the count of -1 turns into a huge
// size and std::string throws.
std::string nested(int depth) {
    return "{\"game\":\"zorbo\",\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

TEST_P(HostileInputTest, BodiesThatAreNotTheRequestGetAFailureAndChangeNothing) {
    const std::string did = newDevice();
    ASSERT_TRUE(backup(did, "Ann", 100, "b3JpZ2luYWw=").succeeded());
    // The whole reply is kept as text, so the comparison after the loop notices a change in any
    // part of the board it shows.
    const std::string before = topscores("all", did, 1).body;

    // Supplies a valid game and the id of a device that exists. What is wrong with a row then lies
    // in its other members or its ending, and a body taken by mistake would reach a real record.
    const auto backupWith = [&](const std::string& members) {
        return "{\"game\":\"zorbo\",\"did\":\"" + did + "\"," + members + "}";
    };
    struct Case {
        const char* what;
        std::string body;
        int status;
    };
    // The NUL row gives std::string a length of 3, as the constructor without one would stop at
    // the NUL and leave a valid body. In the UTF-8 row, C3 announces a second byte from 80 to BF,
    // and 28 is none. C2 85 is well-formed UTF-8 for the control character U+0085, so that row is
    // refused for the character and not for its encoding.
    const Case cases[] = {
        {"empty", "", 400},
        {"cut short", "{\"game\":\"zorbo\"", 400},
        {"an array", "[]", 400},
        {"null", "null", 400},
        {"trailing text", backupWith("\"name\":\"x\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5}x"), 400},
        {"text after a NUL", backupWith("\"name\":\"x\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5") + std::string("\0{}", 3), 400},
        {"invalid UTF-8", backupWith("\"name\":\"\xc3\x28\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5"), 400},
        {"score as text", backupWith("\"name\":\"x\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":\"999\""), 400},
        {"score null (NaN)", backupWith("\"name\":\"x\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":null"), 400},
        {"negative score", backupWith("\"name\":\"x\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":-5"), 400},
        {"huge score", backupWith("\"name\":\"x\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":1e300"), 400},
        {"name as number", backupWith("\"name\":7,\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5"), 400},
        {"name as object", backupWith("\"name\":{},\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5"), 400},
        {"no city", backupWith("\"name\":\"x\",\"cont\":\"\",\"data\":\"\",\"scr\":5"), 400},
        {"escaped control character", backupWith("\"name\":\"a\\u0007b\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5"), 400},
        {"line feed in a name", backupWith("\"name\":\"a\\nb\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5"), 400},
        {"NUL in a name", backupWith("\"name\":\"a\\u0000b\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5"), 400},
        {"C1 control character", backupWith("\"name\":\"a\xc2\x85" "b\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5"), 400},
        {"raw control character", backupWith("\"name\":\"a\x01" "b\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5"), 400},
        {"name too long", backupWith("\"name\":\"" + std::string(65, 'n') + "\",\"city\":\"\",\"cont\":\"\",\"data\":\"\",\"scr\":5"), 400},
        {"nested 33 deep", nested(33), 400},
        {"nested far too deep", nested(5000), 400},
    };
    for (const Case& c : cases) {
        const HttpResult reply = call(endpoints::backup, c.body);
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(reply.text("status"), "failed") << c.what;
        // The wording is left open; a refusal just has to carry some text.
        EXPECT_FALSE(reply.text("error").empty()) << c.what;
    }
    // Compared once, after all rows, so a failure here does not say which body got through. Run
    // the rows singly to find it.
    EXPECT_EQ(topscores("all", did, 1).body, before);
    // 32 levels are allowed (the extra member is ignored), so the limit is where it says.
    EXPECT_TRUE(call(endpoints::devkey, nested(32)).succeeded());
}

TEST_P(HostileInputTest, WrongTypesAndValuesOfEveryRequestAreRefused) {
    const std::string did = newDevice();
    struct Case {
        const protocol::Endpoint& endpoint;
        std::string body;
    };
    // The topscores rows start from one request (report all, count 10, asc 0, cat 1) and spoil a
    // single member each. A count of 10.5 must be refused rather than cut to 10, and "10" in
    // quotes must not be converted.
    const Case cases[] = {
        {endpoints::devkey, R"({"game":5})"},
        {endpoints::devkey, R"({"game":""})"},
        {endpoints::topscores, R"({"game":"zorbo","report":"yearly","did":"","count":10,"asc":0,"cat":1})"},
        {endpoints::topscores, R"({"game":"zorbo","report":"all","did":"","count":"10","asc":0,"cat":1})"},
        {endpoints::topscores, R"({"game":"zorbo","report":"all","did":"","count":10.5,"asc":0,"cat":1})"},
        {endpoints::topscores, R"({"game":"zorbo","report":"all","did":"","count":0,"asc":0,"cat":1})"},
        {endpoints::topscores, R"({"game":"zorbo","report":"all","did":"","count":100000,"asc":0,"cat":1})"},
        {endpoints::topscores, R"({"game":"zorbo","report":"all","did":"","count":10,"asc":2,"cat":1})"},
        {endpoints::topscores, R"({"game":"zorbo","report":"all","did":"","count":10,"asc":0,"cat":3})"},
        {endpoints::activate, R"({"game":"zorbo","did":["x"],"pid":"y"})"},
        {endpoints::restore, R"({"game":"zorbo","pid":null})"},
        {endpoints::account, R"({"name":"x","email":"e","uid":"u","pass":"p","type":1})"},  // not sealed
        {endpoints::account, R"({"name":"x","email":"","uid":"","pass":"","type":"1"})"},
        {endpoints::login, R"({"uid":"bob","pass":"plain text"})"},
        {endpoints::login, R"({"uid":true,"pass":""})"},
        {endpoints::pwdreset, R"({"email":42})"},
        {endpoints::profile, R"({"pid":1})"},
        {endpoints::updateprofile, R"({"name":"x","email":"","pid":"p","pass":"","city":"","cont":5})"},
    };
    for (const Case& c : cases) {
        const HttpResult reply = call(c.endpoint, c.body);
        // The rows have no description, so the command and the body name the one that failed.
        EXPECT_EQ(reply.status, 400) << c.endpoint.command << " " << c.body;
        EXPECT_EQ(reply.text("status"), "failed") << c.endpoint.command << " " << c.body;
    }
}

// The texts go in through backup and sign-up and are read back through the board, login, profile
// and restore. A text pasted into a statement, or escaped once too often, would come back changed
// or break a later call.
TEST_P(HostileInputTest, SqlInEveryMemberIsStoredAndShownVerbatim) {
    // Between them the texts hold both kinds of quote, the LIKE wildcards % and _ with a
    // backslash, and letters of several bytes.
    const std::string sql[] = {"'); DROP TABLE devices; --", "\" OR \"\"=\"", "x' OR '1'='1", "%_\\",
                               "Robert'); DELETE FROM accounts;--", "ünïcödé ✓"};
    std::vector<std::string> dids;
    for (const std::string& text : sql) {
        dids.push_back(newDevice());
        // The name is cut to 60 bytes while the backup data gets the whole text. None of the
        // present texts is that long. A longer one with multi-byte letters could be cut inside a
        // letter, and the backup would then be refused as invalid UTF-8.
        ASSERT_TRUE(backup(dids.back(), text.substr(0, 60), 10, text).succeeded()) << text;
    }
    rapidjson::Document board;
    board.Parse(topscores("all", dids[0], 1, 20).body.c_str());
    // IsObject has to come first: RapidJSON's operator[] may be used with a member name on an
    // object only.
    ASSERT_TRUE(board.IsObject() && board["list"].IsArray());
    // A set, so the order of the equal scores on the board does not matter, and count gives 1 for
    // a name that is there.
    std::set<std::string> shown;
    for (const auto& entry : board["list"].GetArray()) shown.insert(entry["name"].GetString());
    for (const std::string& text : sql) EXPECT_EQ(shown.count(text.substr(0, 60)), 1u) << text;
    // All six devices have the score 10, so the first one has rank 1 only if equal scores do not
    // push it down.
    EXPECT_EQ(topscores("all", dids[0], 1, 20).text("rank"), "1");

    // An account made of SQL: each text comes back as typed, and only its own password works.
    const std::string uid = sql[0];
    const std::string email = "o'brien+\"x\"@example.com";
    // The refused attempt must not leave the uid taken, because the next sign-up uses the same one
    // and has to succeed.
    ASSERT_FALSE(signUp(uid, sql[1], email, sql[2]).succeeded());  // the quotes make it no address
    const std::string goodEmail = "o'brien@example.com";
    ASSERT_TRUE(signUp(uid, sql[1], goodEmail, sql[2]).succeeded());
    const HttpResult in = login(uid, sql[1]);
    ASSERT_EQ(in.text("valid"), "yes");
    // sql[2] is the account's display name, tried here as the password and on the next line as the
    // uid. Spliced into a WHERE clause, its OR '1'='1' would be true for every row and let the
    // login through.
    EXPECT_EQ(login(uid, sql[2]).text("valid"), "no");
    EXPECT_EQ(login(sql[2], sql[1]).text("valid"), "no");
    const HttpResult profile = call(endpoints::profile, RequestJson().text("pid", in.text("pid")).str());
    EXPECT_EQ(profile.text("name"), sql[2]);
    // The profile carries the address sealed, so it has to be opened before it can be compared
    // with what was typed.
    EXPECT_EQ(open(profile.text("email")), goodEmail);

    // Ties the first device to the account. The restore that follows sends no device id, just the
    // pid, so without this step it could not lead to that device's backup.
    ASSERT_TRUE(call(endpoints::activate, RequestJson().text("game", kGame).text("did", dids[0]).text("pid", in.text("pid")).str()).succeeded());
    EXPECT_EQ(call(endpoints::restore, RequestJson().text("game", kGame).text("pid", in.text("pid")).str()).text("backup"), sql[0]);
    // And nothing was dropped or deleted on the way.
    EXPECT_EQ(topscores("all", dids[0], 1, 20).body.find("\"list\":[]"), std::string::npos);
    EXPECT_FALSE(newDevice().empty());
}

TEST_P(HostileInputTest, AWrongOrMissingCredentialGets401AndChangesNothing) {
    const std::string did = newDevice();
    ASSERT_TRUE(backup(did, "Ann", 100).succeeded());
    // The score of 1,000,000 is far above Ann's 100: had one of the posts below been taken,
    // Mallory would show up on the board and Ann would no longer be first.
    const std::string body = RequestJson()
                                 .text("game", kGame).text("did", did).text("name", "Mallory").text("city", "")
                                 .text("cont", "").text("data", "").number("scr", 1e6).str();
    // Among them are the right credential with a character added and with its first one missing,
    // so a comparison that stops at the shorter text, or looks at the end alone, is found out.
    for (const std::string& credential : {std::string(), std::string("wrong"), kCredential + "x", kCredential.substr(1),
                                          std::string("dGVzdDpzZWNyZXQ")}) {
        HttpClient stranger(service_->port(), credential);
        const HttpResult reply = stranger.post(endpoints::backup.path, body);
        EXPECT_EQ(reply.status, 401) << credential;
        EXPECT_EQ(reply.text("status"), "failed");
        EXPECT_FALSE(reply.text("error").empty());
    }
    HttpClient bearer(service_->port());
    // The credential is right here and the scheme is not: Bearer in place of Basic must be refused
    // as well. The request is written out by hand because post takes a credential but no scheme.
    const HttpResult other = bearer.raw("POST /Score.svc/Rest/backup HTTP/1.1\r\nHost: x\r\nZentuAuth: Bearer " + kCredential +
                                        "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    EXPECT_EQ(other.status, 401);
    EXPECT_EQ(topscores("all", did, 1).text("rank"), "1");
    EXPECT_EQ(topscores("all", did, 1).body.find("Mallory"), std::string::npos);
}

TEST_P(HostileInputTest, OversizedOrUnknownRequestsAreTurnedAway) {
    HttpClient raw(service_->port());
    // 64 * 1024 + 1 is 65,537 bytes. The text serves for its size alone and is not sent.
    const std::string big(64 * 1024 + 1, ' ');
    // The header announces the body and nothing follows, so the 413 must come from Content-Length
    // alone. A service that first read the body would wait here for bytes that never arrive.
    const HttpResult tooLarge = raw.raw("POST /Score.svc/Rest/devid HTTP/1.1\r\nHost: x\r\nZentuAuth: Basic " + kCredential +
                                        "\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n");
    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(tooLarge.text("status"), "failed");
    // The connection cannot be used again: whatever came next would stand where the announced body
    // was due.
    EXPECT_TRUE(tooLarge.closed);

    HttpClient headers(service_->port());
    // This request has no credential, so a 431 and not a 401 shows that the header's size is
    // judged first.
    const HttpResult hugeHeader =
        headers.raw("POST /Score.svc/Rest/devid HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(9000, 'p') + "\r\n\r\n");
    EXPECT_EQ(hugeHeader.status, 431);

    HttpClient garbage(service_->port());
    EXPECT_EQ(garbage.raw("NOT HTTP AT ALL\r\n\r\n").status, 400);

    EXPECT_EQ(call({"x", "/Score.svc/Rest/nothing"}, "{}").status, 404);
    HttpClient getter(service_->port());
    // The path exists and the credential is right, which leaves the method as the one thing to
    // refuse: 405, not 404 or 401.
    EXPECT_EQ(getter.raw("GET /Score.svc/Rest/devid HTTP/1.1\r\nHost: x\r\nZentuAuth: Basic " + kCredential + "\r\n\r\n").status,
              405);
    // The service is still there for the game.
    EXPECT_FALSE(newDevice().empty());
}

TEST_P(HostileInputTest, SlowAndIdleConnectionsAreClosedAfterTheTimeout) {
    // A short timeout keeps the test quick. The clients are made after the restart because they
    // need the port of the service now running.
    restart([](service::ServiceSettings& s) { s.idleTimeout = std::chrono::milliseconds(300); });
    HttpClient slow(service_->port());
    const auto started = std::chrono::steady_clock::now();
    // Half a header, then nothing: the service must not wait for the rest for ever.
    const HttpResult cut = slow.raw("POST /Score.svc/Rest/devid HTTP/1.1\r\nHost: x\r\nZentuAuth: Ba");
    // Status 0 stands for a connection that ended without an answer; half a header gets none.
    EXPECT_EQ(cut.status, 0);
    const auto waited = std::chrono::steady_clock::now() - started;
    // The clock here starts after the client was made, so the service's own 300 ms may have begun
    // slightly earlier. The lower bound allows 50 ms for that, and the upper one leaves room for a
    // loaded machine.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(5));

    HttpClient idle(service_->port(), kCredential);
    ASSERT_TRUE(idle.post(endpoints::devkey.path, RequestJson().text("game", kGame).str()).succeeded());
    // 900 ms is three times the timeout. The second post goes out on the same client, and its
    // status 0 shows that the service had closed the kept connection in between.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    EXPECT_EQ(idle.post(endpoints::devkey.path, RequestJson().text("game", kGame).str()).status, 0);
    EXPECT_FALSE(newDevice().empty());  // a fresh connection is served
}

// First makes the service handle a password, an address, a pid and both a right and a wrong
// credential, then searches the whole log for them.
TEST_P(HostileInputTest, NoLogLineHoldsASecret) {
    const std::string pid = account("secretive", "hunter2-pass", "hidden@example.com");
    call(endpoints::pwdreset, RequestJson().text("email", seal("hidden@example.com")).str());
    call(endpoints::profile, RequestJson().text("pid", pid).str());
    HttpClient(service_->port(), "wrong-credential").post(endpoints::devkey.path, "{}");
    // Parts are searched for instead of whole values, so a secret that was shortened before
    // logging is still found: the first 20 characters of a key are enough.
    const std::vector<std::string> secrets = {"hunter2", "hidden@", kCredential, kModulus.substr(0, 20),
                                              kDelement.substr(0, 20), pid};
    const auto lines = logLines();
    // Without this, an empty log would pass the search below.
    EXPECT_GT(lines.size(), 5u);
    for (const std::string& line : lines) {
        for (const std::string& secret : secrets) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

// Runs every TEST_P above once for each store that testStores() returns, with StoreName supplying
// the ending of the test's name. Without an instantiation GoogleTest would not run their bodies at
// all.
INSTANTIATE_TEST_SUITE_P(Stores, HostileInputTest, ::testing::ValuesIn(testStores()), StoreName());

}  // namespace
}  // namespace servicetest
