// The program's settings: the file, then the environment, then the command line; unknown
// keys and unusable values are refused by name, never with the value.
#include <gtest/gtest.h>

#include <fstream>

#include "service/ServiceConfig.h"
#include "support/TestSetup.h"

namespace servicetest {
namespace {

using service::ServiceConfig;

// Checks how ServiceConfig::load merges its three sources, using a made-up environment so that the
// variables of the machine running the tests play no part. The lookup returned here keeps its own
// copy of the map, so it outlives the call, and it tells an unset variable (nullopt) from an empty
// one. Each test passes arguments, such a lookup, a config and an error text to load, then reads
// the settings after success or the error after a refusal.
ServiceConfig::EnvLookup environment(std::map<std::string, std::string> variables) {
    return [variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

TEST(ServiceConfigTest, TheCommandLineBeatsTheEnvironmentWhichBeatsTheFile) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.conf";
    // The temporary stream closes at the end of the statement, so the file is complete before load
    // reads it. The indented comment and the blank line must be skipped.
    std::ofstream(file) << "  # the shared service\n\nlisten = 0.0.0.0:443\ndb = sqlite:/var/lib/a.db\n"
                           "credential = from-file\nkey.modulus = abc==\nplain_http_behind_proxy = yes\nsmtp.url = smtps://mail:465\n"
                           "max_connections = 500\nmax_connections_per_address = 4\n";
    ServiceConfig config;
    std::string error;
    // The arguments come without a program name. A setting has one name in three spellings:
    // max_connections_per_address in the file is --max-connections-per-address here, and
    // key.modulus has its dot turned into an underscore in a variable's name.
    ASSERT_TRUE(ServiceConfig::load({"--config", file.string(), "--listen", "127.0.0.1:9000", "--tls-cert", "c.pem",
                                     "--tls-key", "k.pem", "--max-connections-per-address", "16"},
                                    environment({{"ZORBOLT_SERVICE_DB", "sqlite:/tmp/b.db"},
                                                 {"ZORBOLT_SERVICE_KEY_DELEMENT", " from-env "},
                                                 {"ZORBOLT_SERVICE_CREDENTIAL", ""},
                                                 {"ZORBOLT_SERVICE_TRUSTED_PROXIES", " 10.0.0.0/8,::1  192.0.2.7 "},
                                                 {"HOME", "/home/p"}}),
                                    config, error))
        << error;
    const service::ServiceSettings& s = config.settings;
    EXPECT_EQ(s.listen, "127.0.0.1:9000");
    EXPECT_EQ(s.database, "sqlite:/tmp/b.db");
    EXPECT_EQ(s.credential, "from-file");  // an empty variable counts as unset
    EXPECT_EQ(s.keyModulus, "abc==");      // '=' in a value is kept
    // The blanks around the variable's value are cut off.
    EXPECT_EQ(s.keyDelement, "from-env");
    EXPECT_TRUE(s.plainHttpBehindProxy);
    EXPECT_EQ(s.smtpUrl, "smtps://mail:465");
    EXPECT_EQ(s.tlsCert, "c.pem");
    EXPECT_EQ(s.tlsKey, "k.pem");
    // No source sets the data directory, so it is derived from HOME.
    EXPECT_EQ(s.dataDir, "/home/p/.local/share/zorbolt-service");
    // Set only in the file, so it stays; the limit per address is 4 there and 16 on the command
    // line, which wins.
    EXPECT_EQ(s.maxConnections, 500u);
    EXPECT_EQ(s.maxConnectionsPerAddress, 16u);
    // Commas and blanks both separate entries, and the double blank yields no empty one.
    EXPECT_EQ(s.trustedProxies, (std::vector<std::string>{"10.0.0.0/8", "::1", "192.0.2.7"}));
}

TEST(ServiceConfigTest, RefusesWhatItCannotUseWithoutShowingTheValue) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.conf";
    // The usable password and the unusable switch both contain the same word, so one search of the
    // error covers both values.
    std::ofstream(file) << "smtp.password = hunter2\nplain_http_behind_proxy = perhaps-hunter2\n";
    ServiceConfig config;
    std::string error;
    EXPECT_FALSE(ServiceConfig::load({"--config", file.string()}, environment({}), config, error));
    // The message gives the file's name, the line and the key, enough to find the entry without
    // its value.
    EXPECT_NE(error.find("service.conf:2: the value of \"plain_http_behind_proxy\" is not usable"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos);

    EXPECT_FALSE(ServiceConfig::load({}, environment({{"ZORBOLT_SERVICE_THREADS", "many"}}), config, error));
    EXPECT_NE(error.find("ZORBOLT_SERVICE_THREADS"), std::string::npos) << error;
    // Zero, a sign and an exponent are refused; 10000000 is a well-formed number, so its refusal
    // shows there is an upper bound.
    for (const char* count : {"0", "-1", "1e3", "10000000"}) {
        EXPECT_FALSE(ServiceConfig::load({"--max-connections", count}, environment({}), config, error)) << count;
        // The name is the file's spelling, with underscores, although the value came from the
        // command line.
        EXPECT_NE(error.find("the value of \"max_connections\" is not usable"), std::string::npos) << error;
    }
    // Asking for help counts as success, so a caller has to look at helpAsked before it uses the
    // settings.
    EXPECT_TRUE(ServiceConfig::load({"--help"}, environment({}), config, error));
    EXPECT_TRUE(config.helpAsked);
}

TEST(ServiceConfigTest, TheLimitsAndGameNamesHaveSoundDefaultsAndTakeOnlyUsableValues) {
    ServiceConfig config;
    std::string error;
    ASSERT_TRUE(ServiceConfig::load({}, environment({{"HOME", "/home/p"}}), config, error)) << error;
    EXPECT_EQ(config.settings.games, std::vector<std::string>{"zorbo"});
    // Only the sign is pinned, so the default numbers can change without touching this test.
    EXPECT_GT(config.settings.signUpsPerHour, 0);
    EXPECT_GT(config.settings.devicesPerHour, 0);
    EXPECT_GT(config.settings.hashQueue, 0u);

    ASSERT_TRUE(ServiceConfig::load({}, environment({{"ZORBOLT_SERVICE_GAMES", "zorbo, zorbo-web"},
                                                     {"ZORBOLT_SERVICE_LIMITS_SIGNUPS_PER_HOUR", "12"},
                                                     {"ZORBOLT_SERVICE_HASH_THREADS", "3"},
                                                     {"ZORBOLT_SERVICE_HASH_QUEUE", "200"}}),
                                    config, error))
        << error;
    // The blank after the comma is not part of the second name.
    EXPECT_EQ(config.settings.games, (std::vector<std::string>{"zorbo", "zorbo-web"}));
    EXPECT_EQ(config.settings.signUpsPerHour, 12);
    EXPECT_EQ(config.settings.hashThreads, 3u);
    EXPECT_EQ(config.settings.hashQueue, 200u);

    struct Case {
        const char* variable;
        const char* value;
    };
    // An empty game name is refused rather than skipped, whether between two others or on both
    // sides of a lone comma. The counts must be whole numbers above zero.
    const Case refused[] = {
        {"ZORBOLT_SERVICE_GAMES", "zorbo,,other"}, {"ZORBOLT_SERVICE_GAMES", ","},
        {"ZORBOLT_SERVICE_LIMITS_SIGNUPS_PER_HOUR", "0"}, {"ZORBOLT_SERVICE_LIMITS_DEVICES_PER_HOUR", "-3"},
        {"ZORBOLT_SERVICE_HASH_QUEUE", "lots"}, {"ZORBOLT_SERVICE_HASH_THREADS", "0"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(ServiceConfig::load({}, environment({{c.variable, c.value}}), config, error)) << c.variable << "=" << c.value;
        // A false result alone could have another cause; the variable's name in the error ties the
        // refusal to this case.
        EXPECT_NE(error.find(c.variable), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace servicetest
