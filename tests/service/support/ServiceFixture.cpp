/*
 * Gives each test a running service, a client for its port and helpers that build a request, post
 * it through call() and hand back the reply. SetUp makes the temporary folder first, then the
 * store URL, which may lie in that folder, and then starts the service through restart(), which a
 * test may call again. The service's log and clock callbacks use the fixture's members, so the
 * service is stopped before the fixture goes.
 */
#include "support/ServiceFixture.h"

#include "protocol/AccountCipher.h"
#include "support/GameRequests.h"

namespace servicetest {

service::ServiceSettings ServiceFixture::settings() {
    service::ServiceSettings s;
    s.listen = "127.0.0.1:0";
    s.database = storeUrl_;
    s.dataDir = dataDir();
    s.credential = kCredential;
    s.keyModulus = kModulus;
    s.keyDelement = kDelement;
    s.threads = 8;
    // The tests of other things make many accounts and devices from one address; the limits'
    // own tests set them back.
    s.signUpsPerHour = 1'000'000;
    s.devicesPerHour = 1'000'000;
    // The lock is shared with logLines, so a line logged from a service thread cannot disturb a
    // test that is copying the list.
    s.log = [this](const std::string& line) {
        const std::lock_guard lock(logLock_);
        log_.push_back(line);
    };
    // Reads now_ at each call, so a test moves the service's time by storing a new value, without
    // a restart.
    s.clock = [this] { return std::chrono::system_clock::time_point(std::chrono::seconds(now_.load())); };
    return s;
}

void ServiceFixture::SetUp() {
    temp_ = std::make_unique<TempDir>();
    storeUrl_ = GetParam().makeUrl(temp_->path());
    restart();
}

void ServiceFixture::TearDown() {
    http_.reset();
    if (service_) service_->stop();
    service_.reset();
    temp_.reset();
}

void ServiceFixture::restart(const std::function<void(service::ServiceSettings&)>& adjust) {
    http_.reset();
    if (service_) service_->stop();
    // Built afresh each time, so an earlier adjust does not carry over to this start.
    service::ServiceSettings changed = settings();
    if (adjust) adjust(changed);
    service_ = std::make_unique<service::Service>(changed);
    std::string error;
    // ASSERT_TRUE leaves only this function, so after a failed start http_ stays null.
    ASSERT_TRUE(service_->start(error)) << error;
    // Listening on port 0 can give a different port at each start, so the old client cannot be
    // kept.
    http_ = newClient();
}

std::string ServiceFixture::seal(const std::string& plain) const { return sealed(plain); }

std::string ServiceFixture::open(const std::string& sealed) const {
    return protocol::AccountCipher::decrypt(sealed, kModulus, kDelement);
}

std::string ServiceFixture::newDevice() {
    const HttpResult reply = call(protocol::endpoints::devkey, devkeyBody());
    EXPECT_TRUE(reply.succeeded()) << reply.body;
    return reply.text("devid");
}

HttpResult ServiceFixture::backup(const std::string& did, const std::string& name, double score, const std::string& data) {
    return call(protocol::endpoints::backup, backupBody(did, name, score, data));
}

HttpResult ServiceFixture::topscores(const std::string& report, const std::string& did, int cat, int count, int asc) {
    return call(protocol::endpoints::topscores, topscoresBody(report, did, cat, count, asc));
}

HttpResult ServiceFixture::signUp(const std::string& uid, const std::string& password, const std::string& email,
                                  const std::string& name) {
    return call(protocol::endpoints::account, signUpBody(uid, password, email, name));
}

HttpResult ServiceFixture::login(const std::string& uid, const std::string& password) {
    return call(protocol::endpoints::login, loginBody(uid, password));
}

std::string ServiceFixture::account(const std::string& uid, const std::string& password, const std::string& email) {
    const HttpResult made = signUp(uid, password, email.empty() ? uid + "@example.com" : email);
    EXPECT_TRUE(made.succeeded()) << made.body;
    const HttpResult in = login(uid, password);
    EXPECT_EQ(in.text("valid"), "yes") << in.body;
    return in.text("pid");
}

std::vector<std::string> ServiceFixture::logLines() const {
    const std::lock_guard lock(logLock_);
    return log_;
}

}  // namespace servicetest
