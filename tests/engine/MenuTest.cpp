// Image buttons in menus: hit tests, the pressed picture, callbacks, and which touches a menu
// swallows and which it lets through to the layers under it.
#include "engine/widgets/Menu.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/EngineFixture.h"

using engine::Menu;
using engine::MenuItemImage;
using engine::Vec2;

namespace {

// A PNG header is all the texture cache reads to size a picture.
void writePicture(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h) {
    // The size follows the IHDR tag as two big-endian 32-bit numbers, so a width of 200 is written
    // as 0, 0, 0, 200.
    const unsigned char head[24] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                    static_cast<unsigned char>(w >> 24), static_cast<unsigned char>(w >> 16),
                                    static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(w),
                                    static_cast<unsigned char>(h >> 24), static_cast<unsigned char>(h >> 16),
                                    static_cast<unsigned char>(h >> 8), static_cast<unsigned char>(h)};
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before anything reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(head), sizeof head);
}

// Lies under the menu and counts the touches that get through to it. It claims each one by
// returning true, the value after the comma.
class TouchCounter : public engine::Layer {
public:
    int began = 0;
    bool onTouchBegan(engine::Touch*, engine::Event*) override { return ++began, true; }
};

class MenuTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // directories.
        dir = std::filesystem::temp_directory_path() / ("zorbolt-menu-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        writePicture(dir / "menu-normal.png", 200, 100);
        writePicture(dir / "menu-pressed.png", 200, 100);
        writePicture(dir / "menu-off.png", 200, 100);
        // With the directory as search path, the buttons can name their pictures by file name
        // alone.
        engine::Files::instance().setSearchPaths({dir.string()});

        under = new TouchCounter();
        under->init();
        under->autorelease();
        under->setTouchEnabled(true);
        // Storing the sender shows both how often the callback ran and which item it was called
        // with.
        button = MenuItemImage::create("menu-normal.png", "menu-pressed.png", "menu-off.png",
                                       [this](engine::Ref* sender) { senders.push_back(sender); });
        button->setPosition(400, 640);  // centred: covers (300, 590) to (500, 690)
        // The menu is listed after the counting layer, so it lies above it and is offered a touch
        // first; `under` sees only what the menu lets through.
        runScene({under, Menu::createWithItem(button)});
    }
    void TearDown() override {
        // The engine is taken down before the pictures it was using are deleted.
        EngineFixture::TearDown();
        std::filesystem::remove_all(dir);
    }

    std::filesystem::path dir;
    // Plain pointers: the running scene keeps both nodes alive for the length of the test.
    TouchCounter* under = nullptr;
    MenuItemImage* button = nullptr;
    std::vector<engine::Ref*> senders;
};

TEST_F(MenuTest, ATapOnAButtonCallsItAndTheLayerUnderneathNeverSeesIt) {
    // Just inside the lower left corner at (300, 590), so the whole area counts and not only the
    // middle.
    tap({310, 600});
    EXPECT_EQ(senders, (std::vector<engine::Ref*>{button}));
    EXPECT_EQ(under->began, 0);
}

TEST_F(MenuTest, ATouchOutsideEveryButtonReachesTheLayers) {
    // One unit beyond the left edge at 300, then one beyond the top edge at 690.
    tap({299, 640});
    tap({400, 691});
    EXPECT_TRUE(senders.empty());
    EXPECT_EQ(under->began, 2);
}

TEST_F(MenuTest, TheButtonShowsItsPressedPictureOnlyWhilePressed) {
    engine::driver::touchBegin({400, 640});
    EXPECT_TRUE(button->isSelected());
    EXPECT_EQ(button->image(), "menu-pressed.png");
    // The finger moves but stays within the button, which must remain pressed.
    engine::driver::touchMove({420, 650});
    EXPECT_TRUE(button->isSelected());
    engine::driver::touchEnd({420, 650});
    EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(button->image(), "menu-normal.png");
    EXPECT_EQ(senders.size(), 1u);
}

TEST_F(MenuTest, ReleasingOffTheButtonCallsNothing) {
    engine::driver::touchBegin({400, 640});
    // x = 600 is past the right edge at 500. The button lets go at once, not only when the finger
    // lifts.
    engine::driver::touchMove({600, 640});
    EXPECT_FALSE(button->isSelected());
    engine::driver::touchEnd({600, 640});
    EXPECT_TRUE(senders.empty());
    EXPECT_EQ(under->began, 0);  // still swallowed: it began on the button
}

TEST_F(MenuTest, DisabledOrHiddenButtonsLetTouchesThrough) {
    button->setEnabled(false);
    EXPECT_EQ(button->image(), "menu-off.png");
    tap({400, 640});
    // Enabled again before it is hidden, so the second tap tests visibility alone. Each state lets
    // one tap through, which makes the 2 below.
    button->setEnabled(true);
    button->setVisible(false);
    tap({400, 640});
    EXPECT_TRUE(senders.empty());
    EXPECT_EQ(under->began, 2);
}

TEST_F(MenuTest, TheHitTestFollowsTheButtonsScale) {
    button->setScale(0.5f);  // now (350, 615) to (450, 665)
    // Inside the full-size button, which began at 300, but left of the scaled one, which begins at
    // 350.
    tap({340, 640});
    EXPECT_TRUE(senders.empty());
    // Close to the scaled button's upper right corner at (450, 665), so the area has shrunk around
    // its centre.
    tap({440, 660});
    EXPECT_EQ(senders.size(), 1u);
}

TEST_F(MenuTest, MissingStatePicturesFallBackToTheNormalOne) {
    // Empty names stand for pictures that were not supplied. The callback is null, and the item is
    // never tapped here.
    MenuItemImage* plain = MenuItemImage::create("menu-normal.png", "", "", nullptr);
    plain->setSelected(true);
    EXPECT_EQ(plain->image(), "menu-normal.png");
    plain->setEnabled(false);
    EXPECT_EQ(plain->image(), "menu-normal.png");
    engine::Node::Fields fields;
    plain->kindFields(fields);
    // The item was selected above, yet once disabled it reports itself as not selected.
    EXPECT_EQ(fields.back(), (std::pair<std::string, std::string>{"selected", "false"}));
}

}  // namespace
