// The options dialog over the main menu: the sound switch and the music-volume slider with
// their effects on the audio engine and the store, themes locked and unlocked by the total
// height, and the modal protocol while it is open.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/platform/Audio.h"
#include "engine/platform/SettingsStore.h"
#include "engine/widgets/Slider.h"
#include "game/menus/ExitLayer.h"
#include "game/menus/menuscene.h"
#include "game/ScreenFixture.h"

using engine::Vec2;

// Opens the options dialog by tapping the menu's button and checks what each control does to the
// shared record, the store, the audio journal and the menu beneath. The total height, theme and
// volume are passed to open() because the dialog takes its lock states and slider position from
// them while it is being built. A control changes the record first seen through data, and
// record_.restart() reads it back to show that the change was stored. menu and options are plain
// pointers to nodes in the running scene, so options must not be used once the dialog has closed.
class OptionsTest : public ScreenFixture {
protected:
    // The record as the dialog finds it, then the menu and its options dialog.
    void open(float total = 0, int theme = 1, float musicVolume = 0.5f) {
        // The record is filled before menuscene::create(), and so before the tap that builds the
        // dialog.
        data->nTotalScore = total;
        data->nTheme = theme;
        data->fMusicVolume = musicVolume;
        menu = menuscene::create();
        runScene({menu});
        tapOn(menu->optionButton);
        options = first<ExitLayer>(menu);
        ASSERT_NE(options, nullptr);
        // Entering the menu makes Java calls of its own, which would otherwise show up in the
        // tests' expectations.
        clearJournal();
    }
    engine::MenuItemImage* frame(int theme) const {
        // The tag alone is not enough, because the sound box also has tag 1. The start of the
        // picture name fits a frame in every state: buttheme, buttheme1 and buttheme2.
        for (engine::MenuItemImage* b : all<engine::MenuItemImage>(options))
            if (b->tag() == theme && b->normalImage().starts_with("buttheme")) return b;
        return nullptr;
    }
    engine::MenuItemImage* soundBox() const { return button(options, "gui/chekbox.png"); }
    engine::Slider* slider() const { return first<engine::Slider>(options); }
    // A touch on the slider's track at a fraction of its width.
    void slideTo(float fraction) const {
        // The track is measured in world coordinates, as touches are. A fraction of 0.25 lands a
        // quarter along the track at half its height and gives 25 percent.
        const engine::Rect track = slider()->worldBoundingBox();
        const Vec2 point{track.origin.x + track.size.width * fraction, track.origin.y + track.size.height / 2};
        tap(point);
        frames(1);
    }
    static bool stored(const std::string& key) {
        // Looks through the stored entries and not through a getter, whose default could not be
        // told from a value that is really there.
        for (const auto& [name, value] : engine::SettingsStore::instance().entries())
            if (name == key) return true;
        return false;
    }

    menuscene* menu = nullptr;
    ExitLayer* options = nullptr;
};

TEST_F(OptionsTest, OpensAsADialogOverTheMenu) {
    open();
    EXPECT_TRUE(menu->bDialogShown);
    EXPECT_EQ(options->parentScreen, menu);
    EXPECT_EQ(options->position(), kDialogCorner);
    // The dialog is the last child, so childCount() - 1 is its own index, and its order is that
    // index plus 653.
    EXPECT_EQ(options->localZOrder(), static_cast<int>(menu->childCount()) - 1 + 653);
    EXPECT_EQ(menu->children().back(), options);
    // Opened from the main menu, the dialog has no play button; only the exit button is there.
    EXPECT_EQ(options->playButton, nullptr);
    EXPECT_EQ(options->menuButton, button(options, "exit.png"));
}

TEST_F(OptionsTest, Layout) {
    open();
    EXPECT_EQ(dialogTopLeft(sprite(options, "pop-bg.png")), Vec2(0, 0));

    engine::Label* sound = label(options, "Sound");
    ASSERT_NE(sound, nullptr);
    // The panel's design places are measured down from its top at 612, so 90 below the top is y =
    // 522 in engine coordinates.
    EXPECT_EQ(sound->position(), Vec2(110, 612 - 90));
    EXPECT_EQ(sound->dimensions(), engine::Size(300, 70));
    EXPECT_EQ(sound->horizontalAlignment(), engine::TextHAlign::Right);
    EXPECT_EQ(sound->verticalAlignment(), engine::TextVAlign::Top);
    EXPECT_FLOAT_EQ(sound->fontSize(), 35);  // the standard size, not enlarged
    EXPECT_EQ(sound->fontName(), "Arial Bold");
    EXPECT_EQ(dialogTopLeft(soundBox()), Vec2(360, 35));
    EXPECT_EQ(soundBox()->tag(), 1);
    EXPECT_EQ(soundBox()->selectedImage(), "gui/chekboxnonfocus.png");
    EXPECT_EQ(soundBox()->disabledImage(), "gui/chekboxnonfocus.png");

    engine::Label* volume = label(options, "Volume");
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->position(), Vec2(110, 612 - 210));
    EXPECT_EQ(volume->dimensions(), engine::Size(300, 70));
    EXPECT_EQ(volume->horizontalAlignment(), engine::TextHAlign::Right);
    EXPECT_FLOAT_EQ(volume->fontSize(), 35);

    ASSERT_NE(slider(), nullptr);
    EXPECT_EQ(slider()->position(), Vec2(410, 432));
    EXPECT_EQ(slider()->anchorPoint(), Vec2(0.5f, 1.0f));
    EXPECT_EQ(slider()->tag(), 1);

    engine::Label* background = label(options, "Background");
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->position(), Vec2(280, 612 - 300));
    // Enlarged by a tenth to 38.5, unlike the Sound and Volume labels, which stay at 35.
    EXPECT_FLOAT_EQ(background->fontSize(), 35 * 1.1f);

    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        const std::string picture = "theme" + std::to_string(i) + ".png";
        ASSERT_NE(sprite(options, picture), nullptr);
        ASSERT_NE(frame(i), nullptr);
        // Both scaled 0.8 about the centre of their unscaled 100 x 150 box at (44 + 120 (i - 1), 375).
        const Vec2 centre(44 + 120 * (i - 1) + 50, 612 - (375 + 75));
        EXPECT_EQ(sprite(options, picture)->position(), centre);
        EXPECT_EQ(frame(i)->position(), centre);
        EXPECT_FLOAT_EQ(sprite(options, picture)->scaleX(), 0.8f);
        EXPECT_FLOAT_EQ(frame(i)->scaleX(), 0.8f);
    }
    // Half of the button's size is added to its top left corner, giving (280, 27).
    EXPECT_EQ(options->menuButton->position(), Vec2(190 + 90, 612 - (550 + 35)));
    EXPECT_FLOAT_EQ(options->menuButton->scaleX(), 1.3f);
}

TEST_F(OptionsTest, SliderStartsAtTheStoredVolumeTruncated) {
    // 0.299 gives 29.9 percent and shows as 29, so the fraction is cut off and not rounded. A
    // stored value that is not a number starts the slider at 0.
    for (const auto& [volume, percent] : {std::pair{0.5f, 50}, {0.299f, 29}, {1.0f, 100}, {0.0f, 0},
                                          // out of range in the store: held to the ends
                                          {7.0f, 100}, {-0.5f, 0}, {1e30f, 100}, {std::nanf(""), 0}}) {
        SCOPED_TRACE(volume);
        open(0, 1, volume);
        EXPECT_EQ(slider()->percent(), percent);
        resetEngine();
        engine::Files::instance().setSearchPaths({pictureDir().string()});
    }
}

// ---- sound and music volume

TEST_F(OptionsTest, SoundSwitchShutsAudioDownAndBringsTheMusicBackAtTheSliderVolume) {
    open(0, 1, 0.8f);
    ASSERT_TRUE(soundBox()->isSelected());  // on

    tapOn(soundBox());
    EXPECT_FALSE(data->bSoundOn);
    EXPECT_FALSE(soundBox()->isSelected());
    // Switching off is a single shutdown of the audio and no change of volume.
    EXPECT_EQ(audioOps(), std::vector<std::string>{"end []"});
    // The default passed in is true, so a false answer can only come from the store.
    EXPECT_FALSE(engine::SettingsStore::instance().getBool("sound", true));

    clearJournal();
    tapOn(soundBox());
    EXPECT_TRUE(data->bSoundOn);
    EXPECT_TRUE(soundBox()->isSelected());
    // The order counts: both volumes are set before the music starts, so it does not begin at
    // another loudness. 0.8 is the slider's value from before the switch.
    EXPECT_EQ(audioOps(), (std::vector<std::string>{"effectsVolume [1]", "musicVolume [0.8]",
                                                    R"(playMusic ["sfx/bgmusic.mp3",true])"}));
    EXPECT_TRUE(record_.restart()->bSoundOn);
}

TEST_F(OptionsTest, SliderSetsTheMusicVolumeAndStoresItAtOnce) {
    open();
    slideTo(0.25f);
    EXPECT_EQ(slider()->percent(), 25);
    EXPECT_FLOAT_EQ(data->fMusicVolume, 0.25f);
    EXPECT_FLOAT_EQ(engine::Audio::instance().musicVolume(), 0.25f);

    slideTo(0.0f);
    EXPECT_FLOAT_EQ(data->fMusicVolume, 0.0f);
    EXPECT_FLOAT_EQ(engine::Audio::instance().musicVolume(), 0.0f);
    EXPECT_TRUE(data->bSoundOn);  // silenced, not switched off
    // One entry for each slide. Zero is passed on like any other volume and does not end the audio
    // or stop the music.
    EXPECT_EQ(audioOps(), (std::vector<std::string>{"musicVolume [0.25]", "musicVolume [0]"}));
    EXPECT_FLOAT_EQ(record_.restart()->fMusicVolume, 0.0f);
}

TEST_F(OptionsTest, SliderEventsOtherThanPercentChangedAreIgnored) {
    open();
    for (const auto type : {engine::Slider::EventType::ThumbDown, engine::Slider::EventType::ThumbUp,
                            engine::Slider::EventType::ThumbCancelled}) {
        // Moves the slider away from the record's 0.5, so an event handled by mistake would show
        // up as a volume of 0.8.
        slider()->setPercent(80);
        options->sliderEvent(slider(), type);
    }
    EXPECT_FLOAT_EQ(data->fMusicVolume, 0.5f);
    EXPECT_EQ(audioOps(), std::vector<std::string>{});
    // Nothing is written either, not even the unchanged volume.
    EXPECT_FALSE(stored("musicvol"));
}

// ---- themes

struct FrameCase {
    // The total height, which alone decides which themes are locked.
    float total;
    int theme;
    // The picture of each theme's frame, with theme i at index i - 1: buttheme for an open theme,
    // buttheme1 for the chosen one and buttheme2 for a locked one.
    const char* images[4];
    // The theme whose frame options->themeMark must point to.
    int marked;
};

class ThemeFramesTest : public OptionsTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(ThemeFramesTest, LockStateAndSelectionAreDecidedWhenTheDialogIsBuilt) {
    const FrameCase c = GetParam();
    open(c.total, c.theme);
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        // The same picture is used for all three button states, so pressing or disabling a frame
        // does not change how its lock state looks.
        EXPECT_EQ(frame(i)->normalImage(), c.images[i - 1]);
        EXPECT_EQ(frame(i)->selectedImage(), c.images[i - 1]);
        EXPECT_EQ(frame(i)->disabledImage(), c.images[i - 1]);
    }
    EXPECT_EQ(options->themeMark, frame(c.marked));
}

// The totals lie on both sides of the limits for theme 2 (199999 and 200000) and theme 4 (999999
// and 1000000). In the last case theme 3 is locked at a total of 0: its frame stays locked,
// themeMark falls back to frame 1, and that frame still has the plain open picture.
INSTANTIATE_TEST_SUITE_P(
    Totals, ThemeFramesTest,
    ::testing::Values(
        FrameCase{0, 1, {"buttheme1.png", "buttheme2.png", "buttheme2.png", "buttheme2.png"}, 1},
        FrameCase{199999, 1, {"buttheme1.png", "buttheme2.png", "buttheme2.png", "buttheme2.png"}, 1},
        FrameCase{200000, 2, {"buttheme.png", "buttheme1.png", "buttheme2.png", "buttheme2.png"}, 2},
        FrameCase{999999, 3, {"buttheme.png", "buttheme.png", "buttheme1.png", "buttheme2.png"}, 3},
        FrameCase{1000000, 4, {"buttheme.png", "buttheme.png", "buttheme.png", "buttheme1.png"}, 4},
        // A theme chosen earlier that is locked now is not marked.
        FrameCase{0, 3, {"buttheme.png", "buttheme2.png", "buttheme2.png", "buttheme2.png"}, 1}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores. The cast to int keeps the
        // decimal point of a float out of them.
        return "total" + std::to_string(static_cast<int>(info.param.total)) + "_theme" + std::to_string(info.param.theme);
    });

TEST_F(OptionsTest, ALockedThemeShowsWhenItUnlocks) {
    // One short of the limit for theme 2.
    open(199999);
    tap(centre(frame(2)));
    engine::Label* bubble = label(options, "Unlocks at total height 200000");
    ASSERT_NE(bubble, nullptr);
    // Between the theme row and the exit button, small enough to stay on the panel.
    EXPECT_EQ(bubble->position(), Vec2(280, 612 - 526));
    EXPECT_FLOAT_EQ(bubble->fontSize(), 21 * 1.1f);
    EXPECT_EQ(bubble->color(), engine::kWhite);
    EXPECT_EQ(data->nTheme, 1);
    // A locked theme changes neither the record, the store nor the menu's background.
    EXPECT_FALSE(stored("avatar"));
    EXPECT_EQ(sprite(menu, "bg1.png"), menu->bgSprite);

    // It stays there, clear of the other rows, for 3 s, then goes.
    frames(179);
    EXPECT_NEAR(bubble->position().y, 612 - 526, 1.0f);
    EXPECT_EQ(bubble->parent(), options);
    frames(2);
    EXPECT_EQ(label(options, "Unlocks at total height 200000"), nullptr);

    // The text is made for the theme that was tapped, so theme 4 names its own limit.
    tapOn(frame(4));
    EXPECT_NE(label(options, "Unlocks at total height 1000000"), nullptr);
}

TEST_F(OptionsTest, ChoosingAnUnlockedThemeChangesTheMenuAtOnceAndStoresIt) {
    // Enough for themes 2 and 3, but not for theme 4.
    open(500000);
    tapOn(frame(3));
    EXPECT_EQ(data->nTheme, 3);
    // The menu under the dialog changes its picture without the dialog being closed.
    EXPECT_EQ(menu->bgSprite->image(), "bg3.png");
    EXPECT_EQ(frame(1)->normalImage(), "buttheme.png");
    EXPECT_EQ(frame(3)->normalImage(), "buttheme1.png");
    EXPECT_EQ(frame(3)->disabledImage(), "buttheme1.png");
    EXPECT_EQ(options->themeMark, frame(3));
    EXPECT_EQ(first<ExitLayer>(menu), options);  // still open

    // A second choice has to give frame 3 its plain open picture back, or two frames would look
    // chosen.
    tapOn(frame(2));
    EXPECT_EQ(frame(3)->normalImage(), "buttheme.png");
    EXPECT_EQ(frame(2)->normalImage(), "buttheme1.png");
    EXPECT_EQ(record_.restart()->nTheme, 2);
}

TEST_F(OptionsTest, TappingTheSelectedThemeChangesAndStoresNothing) {
    open(500000, 1);
    // Theme 1 is already the chosen one, so nothing is written. It is not taken for a locked theme
    // either, so no bubble with a limit of 0 appears.
    tapOn(frame(1));
    EXPECT_EQ(data->nTheme, 1);
    EXPECT_FALSE(stored("avatar"));
    EXPECT_EQ(frame(1)->normalImage(), "buttheme1.png");
    EXPECT_EQ(label(options, "Unlocks at total height 0"), nullptr);
}

// ---- closing, and the menu under the dialog

TEST_F(OptionsTest, MenuButtonsAndBackKeyAreIgnoredWhileOpen) {
    open();
    for (engine::MenuItemImage* b : {menu->playButton, button(menu, "1.png"), button(menu, "2.png"),
                                     button(menu, "4.png"), button(menu, "3.png")}) {
        ASSERT_NE(b, nullptr);
        tap(centre(b));
    }
    pressBack();
    // Longer than the 0.5 s fade to the game, so a scene change that was only delayed would show
    // as well.
    frames(40);
    EXPECT_EQ(sceneOps(), std::vector<std::string>{});
    EXPECT_EQ(javaCalls(), std::vector<std::string>{});
    // Still the same single dialog: neither the taps nor the back key opened a second one or
    // closed it.
    EXPECT_EQ(all<ExitLayer>(menu), std::vector<ExitLayer*>{options});
}

TEST_F(OptionsTest, ExitClosesTheDialogAndTheMenuComesAlive) {
    open();
    tapOn(options->menuButton);
    // Asked of the menu's tree, since options may no longer point to a living node after the tap.
    EXPECT_EQ(first<ExitLayer>(menu), nullptr);
    EXPECT_FALSE(menu->bDialogShown);
    clearJournal();
    // This button leaves a Java call and changes no scene, which makes it a simple proof that the
    // menu takes touches again.
    tapOn(button(menu, "4.png"));
    EXPECT_EQ(javaCalls(), std::vector<std::string>{"showFB []"});
}
