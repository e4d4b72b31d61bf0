// The data directory: one the service makes is its owner's alone; one that exists keeps its
// mode, and one that every user may write into is refused with the reason.
#include <gtest/gtest.h>

#include <optional>

#include "service/Service.h"
#include "support/TestSetup.h"

namespace servicetest {
namespace {

using std::filesystem::perms;

service::ServiceSettings settingsFor(const std::filesystem::path& dataDir) {
    service::ServiceSettings s;
    s.listen = "127.0.0.1:0";
    s.dataDir = dataDir;
    s.credential = kCredential;
    s.keyModulus = kModulus;
    s.keyDelement = kDelement;
    s.log = [](const std::string&) {};
    return s;
}

perms modeOf(const std::filesystem::path& path) { return std::filesystem::status(path).permissions() & perms::mask; }

TEST(DataDirTest, OnlyADirectoryTheServiceMakesIsSetToItsOwnerAlone) {
    TempDir temp;
    struct Case {
        const char* what;
        std::optional<perms> existing;  // none: the service makes it
        bool starts;
        perms after;
    };
    const perms open = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec;
    const perms sticky = perms::all | perms::sticky_bit;
    const Case cases[] = {
        {"made by the service", std::nullopt, true, perms::owner_all},
        {"an existing 0755", open, true, open},
        {"an existing 1777", sticky, false, sticky},
        {"an existing 0777", perms::all, false, perms::all},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::filesystem::path dir = temp.path() / ("data" + std::to_string(n++));
        if (c.existing) {
            std::filesystem::create_directory(dir);
            std::filesystem::permissions(dir, *c.existing);
        }
        service::Service service(settingsFor(dir));
        std::string error;
        EXPECT_EQ(service.start(error), c.starts) << c.what << ": " << error;
        if (!c.starts) {
            EXPECT_NE(error.find("can be written by every user"), std::string::npos) << error;
        }
        EXPECT_EQ(modeOf(dir), c.after) << c.what;
    }
}

}  // namespace
}  // namespace servicetest
