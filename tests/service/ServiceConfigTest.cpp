// The program's settings: the file, then the environment, then the command line; unknown
// keys and unusable values are refused by name, never with the value.
#include <gtest/gtest.h>

#include <fstream>

#include "service/ServiceConfig.h"
#include "support/TestSetup.h"

namespace servicetest {
namespace {

using service::ServiceConfig;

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
    std::ofstream(file) << "  # the shared service\n\nlisten = 0.0.0.0:443\ndb = sqlite:/var/lib/a.db\n"
                           "credential = from-file\nkey.modulus = abc==\nplain_http_behind_proxy = yes\nsmtp.url = smtps://mail:465\n";
    ServiceConfig config;
    std::string error;
    ASSERT_TRUE(ServiceConfig::load({"--config", file.string(), "--listen", "127.0.0.1:9000", "--tls-cert", "c.pem",
                                     "--tls-key", "k.pem"},
                                    environment({{"ZORBOLT_SERVICE_DB", "sqlite:/tmp/b.db"},
                                                 {"ZORBOLT_SERVICE_KEY_DELEMENT", " from-env "},
                                                 {"ZORBOLT_SERVICE_CREDENTIAL", ""},
                                                 {"HOME", "/home/p"}}),
                                    config, error))
        << error;
    const service::ServiceSettings& s = config.settings;
    EXPECT_EQ(s.listen, "127.0.0.1:9000");
    EXPECT_EQ(s.database, "sqlite:/tmp/b.db");
    EXPECT_EQ(s.credential, "from-file");  // an empty variable counts as unset
    EXPECT_EQ(s.keyModulus, "abc==");      // '=' in a value is kept
    EXPECT_EQ(s.keyDelement, "from-env");
    EXPECT_TRUE(s.plainHttpBehindProxy);
    EXPECT_EQ(s.smtpUrl, "smtps://mail:465");
    EXPECT_EQ(s.tlsCert, "c.pem");
    EXPECT_EQ(s.tlsKey, "k.pem");
    EXPECT_EQ(s.dataDir, "/home/p/.local/share/zorbolt-service");
}

TEST(ServiceConfigTest, RefusesWhatItCannotUseWithoutShowingTheValue) {
    TempDir temp;
    const std::filesystem::path file = temp.path() / "service.conf";
    std::ofstream(file) << "smtp.password = hunter2\nplain_http_behind_proxy = perhaps-hunter2\n";
    ServiceConfig config;
    std::string error;
    EXPECT_FALSE(ServiceConfig::load({"--config", file.string()}, environment({}), config, error));
    EXPECT_NE(error.find("service.conf:2: the value of \"plain_http_behind_proxy\" is not usable"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos);

    EXPECT_FALSE(ServiceConfig::load({}, environment({{"ZORBOLT_SERVICE_THREADS", "many"}}), config, error));
    EXPECT_NE(error.find("ZORBOLT_SERVICE_THREADS"), std::string::npos) << error;
    EXPECT_TRUE(ServiceConfig::load({"--help"}, environment({}), config, error));
    EXPECT_TRUE(config.helpAsked);
}

}  // namespace
}  // namespace servicetest
