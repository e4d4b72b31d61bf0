// Behind a trusted proxy the per-address login limit holds one client whatever it writes in
// front of the address the proxy appends (HAProxy's extra line, nginx's list), and keeps two
// clients of one proxy apart.
#include <gtest/gtest.h>

#include "support/ServiceFixture.h"

namespace servicetest {
namespace {

using ProxyLimitTest = ServiceFixture;

TEST_P(ProxyLimitTest, TheLoginLimitHoldsTheClientTheProxyNamesWhateverItForges) {
    restart([](service::ServiceSettings& s) { s.trustedProxies = {"127.0.0.1"}; });
    int attempt = 0;
    // Login attempts from one proxy with these X-Forwarded-For lines; true once one is refused by a limit.
    const auto failedLogin = [&](const std::string& lines) {
        const std::string body =
            RequestJson().text("uid", seal("nobody" + std::to_string(attempt++))).text("pass", seal("wrong-password")).str();
        HttpClient client(service_->port());
        const HttpResult reply =
            client.raw("POST " + std::string(protocol::endpoints::login.path) + " HTTP/1.1\r\nHost: x\r\nZentuAuth: Basic " +
                       kCredential + "\r\n" + lines + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        EXPECT_EQ(reply.status, 200) << reply.body;
        return reply.text("valid") != "no";
    };
    bool limited = false;
    for (int i = 0; i < 100 && !limited; ++i) {
        const std::string forged = "198.51.100." + std::to_string(i + 1);
        limited = failedLogin(i % 2 == 0 ? "X-Forwarded-For: " + forged + "\r\nX-Forwarded-For: 203.0.113.50\r\n"
                                         : "X-Forwarded-For: " + forged + ", 203.0.113.50\r\n");
    }
    EXPECT_TRUE(limited) << "no refusal in " << attempt << " failed logins of one client";
    // Another client of the same proxy, forging the first one's address, is not held with it.
    EXPECT_FALSE(failedLogin("X-Forwarded-For: 203.0.113.50\r\nX-Forwarded-For: 203.0.113.51\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Stores, ProxyLimitTest, ::testing::ValuesIn(testStores()), StoreName());

}  // namespace
}  // namespace servicetest
