// The desktop settings: layer precedence, the file format, and bad values never echoed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "engine/platform/Journal.h"
#include "host/desktop/DesktopConfig.h"

namespace {

using host::DesktopConfig;

// Checks how settings layers are merged into one DesktopConfig, how the file format is read, and
// what is reported about lines and values that are refused. A test writes small files into its own
// temporary directory, fills a fake environment map, and passes both through the load helper. It
// then inspects the resulting fields and the warnings collected in the process-wide Journal. That
// journal is shared state, so it is emptied and switched on before a test and switched off and
// emptied after it; an empty journal then means that loading raised no warning.
class DesktopConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and sibling tests out of each
        // other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("zorbolt-config-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        engine::Journal::instance().clear();
        engine::Journal::instance().setEnabled(true);
    }
    void TearDown() override {
        engine::Journal::instance().setEnabled(false);
        engine::Journal::instance().clear();
        std::filesystem::remove_all(dir_);
    }

    // Binary mode keeps bytes such as \r\n as given. The temporary stream closes at the end of its
    // statement, so the text is on disk before the path is returned.
    std::filesystem::path write(const std::string& name, const std::string& text) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The lookup answers from env_, so a test decides which variables count as set. A name missing
    // from the map gives nullopt, which is distinct from a variable set to an empty string.
    DesktopConfig load(const std::vector<std::filesystem::path>& layers) {
        return DesktopConfig::load(layers, [this](const std::string& name) -> std::optional<std::string> {
            const auto found = env_.find(name);
            if (found == env_.end()) return std::nullopt;
            return found->second;
        });
    }
    bool journalMentions(const std::string& text) const {
        for (const auto& line : engine::Journal::instance().lines()) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::filesystem::path dir_;
    std::map<std::string, std::string> env_;
};

TEST_F(DesktopConfigTest, DataDirectoryOverridesPackagedAndEnvironmentOverridesBoth) {
    const auto packaged = write("packaged.conf",
                                "service.url = https://packaged.example\n"
                                "service.credential =\n"
                                "key.modulus = PACKAGED-MODULUS\n"
                                "key.delement = PACKAGED-DELEMENT\n"
                                "link.social = https://social.example/page\n"
                                "service.timeout_ms = 9000\n");
    const auto data = write("data.conf",
                            "service.url = https://data.example/api\n"
                            "service.credential = DATA-CREDENTIAL\n"
                            "key.modulus = DATA-MODULUS\n");
    env_ = {{"ZORBOLT_SERVICE_CREDENTIAL", "ENV-CREDENTIAL"},
            {"ZORBOLT_KEY_DELEMENT", "ENV-DELEMENT"},
            {"ZORBOLT_SERVICE_URL", ""},  // empty counts as unset
            {"ZORBOLT_LINK_PROMOTION_3", "https://promo.example/3"}};

    // Later layers win: the list runs from packaged to data, and the absent file at the end is
    // passed over without failing the load.
    const DesktopConfig config = load({packaged, data, dir_ / "absent.conf"});

    EXPECT_EQ(config.service.baseUrl, "https://data.example/api");
    EXPECT_EQ(config.service.credential, "ENV-CREDENTIAL");
    EXPECT_EQ(config.keyModulus, "DATA-MODULUS");
    EXPECT_EQ(config.keyDelement, "ENV-DELEMENT");
    EXPECT_EQ(config.links.socialUrl, "https://social.example/page");
    // Variable names count promotions from 1 while the array counts from 0, so
    // ZORBOLT_LINK_PROMOTION_3 fills index 2.
    EXPECT_EQ(config.links.promotionUrls[2], "https://promo.example/3");
    // Neither the data file nor the environment names the timeout, so the packaged 9000 survives;
    // overriding works per key, not per file.
    EXPECT_EQ(config.service.timeoutMs, 9000);
    EXPECT_EQ(config.consentDefault, "1");
}

TEST_F(DesktopConfigTest, ValuesRunToTheLineEndAndCommentsAndBlanksAreSkipped) {
    const auto file = write("format.conf",
                            "# a comment = not a setting\n"
                            "\n"
                            "   key.modulus\t=  QUJD+/==  \r\n"
                            "link.share_text = Play {title} #1 = best: {link}\n"
                            "  # indented comment\n");
    const DesktopConfig config = load({file});
    // The key ends at the first equals sign, and blanks, the tab and the carriage return around
    // key and value are dropped. The two equals signs that end the value stay part of it.
    EXPECT_EQ(config.keyModulus, "QUJD+/==");
    // A # starts a comment only at the beginning of a line, after optional blanks; inside a value
    // it is ordinary text.
    EXPECT_EQ(config.links.shareText, "Play {title} #1 = best: {link}");
    EXPECT_TRUE(engine::Journal::instance().lines().empty());
}

TEST_F(DesktopConfigTest, BadLinesAndValuesAreSkippedAndNeverEchoed) {
    const auto file = write("bad.conf",
                            "service.credential = GOOD-SECRET\n"
                            "service.timeout_ms = soon\n"
                            "service.max_reply_bytes = 0\n"
                            "service.credentail = TYPO-SECRET\n"
                            "just some words\n");
    env_ = {{"ZORBOLT_SERVICE_CREDENTIAL", "EVIL\r\nX-Injected: 1"}};
    const DesktopConfig config = load({file});

    EXPECT_EQ(config.service.credential, "GOOD-SECRET");  // the header-breaking value was refused
    // A refused value leaves the field at its default: "soon" is no number, so the timeout stays
    // 15000, and a reply limit of 0 leaves 1 << 20, which is 1048576 bytes.
    EXPECT_EQ(config.service.timeoutMs, 15000);
    EXPECT_EQ(config.service.maxReplyBytes, std::size_t{1} << 20);
    // Warnings give the file name and a line number counted from 1, or the setting's or variable's
    // name, which is enough to find the mistake without quoting the value.
    EXPECT_TRUE(journalMentions("bad.conf:2"));
    EXPECT_TRUE(journalMentions("service.credentail"));
    EXPECT_TRUE(journalMentions("bad.conf:5"));
    EXPECT_TRUE(journalMentions("ZORBOLT_SERVICE_CREDENTIAL"));
    // The list includes the accepted credential and the harmless "soon", because the rule covers
    // values in general and not just ones that look sensitive.
    for (const char* secret : {"GOOD-SECRET", "TYPO-SECRET", "EVIL", "soon"}) EXPECT_FALSE(journalMentions(secret)) << secret;
}

TEST_F(DesktopConfigTest, WarningsQuoteTheStartOfTheKeyEscaped) {
    load({write("binary.conf", "\x1b[2J" + std::string(5000, 'k') + " = 1\n")});
    // In this raw string the backslashes are literal: the journal line holds \" for the quote and
    // \\x1b for the escape byte, so no raw control byte reaches a terminal that shows the log.
    EXPECT_TRUE(journalMentions(R"(unknown setting \"\\x1b[2J)"));
    // The key is over 5000 characters long, so a line below 400 shows that only its start was
    // quoted.
    for (const auto& line : engine::Journal::instance().lines()) EXPECT_LT(line.size(), 400u);
}

TEST_F(DesktopConfigTest, AnExplicitFileMustBeReadable) {
    // An empty result means the file can be read, and an empty file counts as readable. Otherwise
    // the result is the system's error text.
    EXPECT_EQ(DesktopConfig::unreadable(write("good.conf", "")), "");
    EXPECT_EQ(DesktopConfig::unreadable(dir_ / "missing.conf"), "No such file or directory");
    // On Linux a directory can be opened for reading and fails only at the read itself, so a
    // successful open does not settle the question.
    EXPECT_EQ(DesktopConfig::unreadable(dir_), "Is a directory");
}

TEST_F(DesktopConfigTest, PackagedDefaultsHoldNoSecretsAndOnlyKnownKeys) {
    const auto layers = DesktopConfig::standardLayers(ZORBOLT_ASSET_DIR, dir_);
    // Without this check a missing packaged file would go unnoticed by the expectations of empty
    // keys below, since absent layers are skipped.
    ASSERT_TRUE(std::filesystem::exists(layers.front()));
    EXPECT_EQ(layers.back(), dir_ / "zorbolt.conf");

    const DesktopConfig config = load(layers);
    EXPECT_TRUE(config.service.credential.empty());
    EXPECT_TRUE(config.keyModulus.empty());
    EXPECT_TRUE(config.keyDelement.empty());
    EXPECT_EQ(config.service.timeoutMs, 15000);
    EXPECT_NE(config.links.storeUrl.find("{id}"), std::string::npos);
    EXPECT_NE(config.links.shareText.find("{link}"), std::string::npos);
    // An unknown key would have left a warning, so an empty journal shows that the shipped keys
    // are recognised.
    EXPECT_TRUE(engine::Journal::instance().lines().empty());
}

}  // namespace
