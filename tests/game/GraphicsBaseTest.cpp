// The screen-building helpers: both initialisations, the top-left placement of pictures,
// buttons and labels, label fonts and sizes, button picture defaults, the drawing-order rule,
// the message bubble and the texture purge when a screen goes.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/Texture.h"
#include "game/screenkit/GraphicsBase.h"
#include "support/EngineFixture.h"

namespace {

// Half its size, 50 by 25, goes into the positions expected below, because sprites and buttons are
// placed by their centre.
const std::string kPicture = std::string(ZORBOLT_TEST_DIR) + "/game/fixtures/pic_100x50.png";  // 100 × 50
const std::string kOther = std::string(ZORBOLT_TEST_DIR) + "/game/fixtures/icon_72.png";

// The smallest screen that can be built: it adds nothing to GraphicsBase but a way to run the
// full-screen initialisation.
class Screen : public GraphicsBase {
public:
    // The screen is handed to the autorelease pool, so the caller does not own it. A test that
    // needs it to outlive a drain of the pool must put it in a scene or hold it in a RefPtr.
    static Screen* full() {
        auto* screen = new Screen();
        screen->initBase();
        screen->autorelease();
        return screen;
    }
};

class GraphicsBaseTest : public EngineFixture {};

TEST_F(GraphicsBaseTest, FullScreenTakesTheVisibleArea) {
    Screen* screen = Screen::full();
    EXPECT_EQ(screen->nWidth, 800);
    EXPECT_EQ(screen->nHeight, 1280);
    EXPECT_FLOAT_EQ(screen->fScaleX, 1.0f);
    EXPECT_FLOAT_EQ(screen->fScaleY, 1.0f);
    EXPECT_EQ(screen->nChildOrder, 0);
    EXPECT_FALSE(screen->bDialogShown);
    EXPECT_EQ(screen->parentScreen, nullptr);
    EXPECT_TRUE(screen->isKeyboardEnabled());
}

TEST_F(GraphicsBaseTest, FractionalVisibleWidthScalesTheLayout) {
    // The resolution has to change before the screen is built, because the screen takes its size
    // and scale from the view at that point.
    engine::Director::instance().view()->setDesignResolutionSize({800.5f, 1280}, engine::ResolutionPolicy::ExactFit);
    Screen* screen = Screen::full();
    EXPECT_EQ(screen->nWidth, 800);
    // The width is cut to the whole number 800, and the scale is that number over the real width,
    // about 0.9994.
    EXPECT_FLOAT_EQ(screen->fScaleX, 800.0f / 800.5f);
    engine::Sprite* sprite = screen->addGraphics(10, 0, kPicture.c_str(), nullptr);
    // The left edge 10 plus half the picture's width, 50, gives 60, which is then scaled to about
    // 59.96.
    EXPECT_FLOAT_EQ(sprite->position().x, 60 * (800.0f / 800.5f));
    EXPECT_FLOAT_EQ(sprite->scaleX(), 800.0f / 800.5f);
}

TEST_F(GraphicsBaseTest, DialogIsItsOwnSizeAnchoredBottomLeft) {
    // Fractional sizes show which values are cut and which are kept: nWidth, nHeight and fHeight
    // lose the fraction, the content size keeps it.
    GraphicsBase* dialog = GraphicsBase::create(500.7f, 300.2f);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nWidth, 500);
    EXPECT_EQ(dialog->nHeight, 300);
    EXPECT_FLOAT_EQ(dialog->fHeight, 300.0f);
    EXPECT_FLOAT_EQ(dialog->fScaleX, 1.0f);
    EXPECT_EQ(dialog->contentSize(), engine::Size(500.7f, 300.2f));
    EXPECT_EQ(dialog->anchorPoint(), engine::Vec2(0, 0));
    EXPECT_EQ(dialog->visibleSize, engine::Size(800, 1280));
    // Its own top-left corner, not the screen's.
    EXPECT_EQ(dialog->addGraphics(0, 0, kPicture.c_str(), nullptr)->position(), engine::Vec2(50, 275));
}

TEST_F(GraphicsBaseTest, PicturesButtonsAndLabelsArePlacedFromTheTopLeft) {
    Screen* screen = Screen::full();
    EXPECT_EQ(screen->addGraphics(0, 0, kPicture.c_str(), nullptr)->position(), engine::Vec2(50, 1255));
    // x is 30 + 50 = 80; y is 1280 - 100 - 25 = 1155.
    EXPECT_EQ(screen->addGraphics(30, 100, kPicture.c_str(), nullptr)->position(), engine::Vec2(80, 1155));
    engine::MenuItemImage* button = screen->addButton(30, 100, kPicture.c_str(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(button->position(), engine::Vec2(80, 1155));
    // The menu around the button stays at the origin, so the button's own position is also its
    // place on the screen.
    EXPECT_EQ(button->parent()->position(), engine::Vec2(0, 0));
    EXPECT_EQ(screen->addLabel(400, 640, "Hi", 20, nullptr)->position(), engine::Vec2(400, 640));
    // Labels are placed by their centre, so no half size is added: y is 1280 - 40 = 1240. The
    // label at 640 above would land in the same place with y measured from either edge; this one
    // tells the two apart.
    EXPECT_EQ(screen->addLabel(100, 40, "Hi", 20, nullptr)->position(), engine::Vec2(100, 1240));
    // A missing picture is the engine's matter: an empty sprite, placed by its zero size.
    EXPECT_EQ(screen->addGraphics(0, 0, "no-such-picture.png", nullptr)->position(), engine::Vec2(0, 1280));
}

TEST_F(GraphicsBaseTest, LabelFontsAndSizes) {
    struct Case {
        const char* font;
        int size;
        const char* drawnIn;
        float points;
    };
    // Points are the size times 1.1, so 17 becomes 18.7. The advert font is kept only for its
    // exact path; other capitals or a missing folder fall back to Arial Bold.
    const Case cases[] = {
        {"Arial", 20, "Arial Bold", 22.0f},
        {"Arial Bold", 35, "Arial Bold", 38.5f},
        {"fonts/advertregular.ttf", 20, "fonts/advertregular.ttf", 22.0f},
        {"fonts/ADVERTREGULAR.ttf", 17, "Arial Bold", 18.7f},
        {"advertregular.ttf", 10, "Arial Bold", 11.0f},
    };
    Screen* screen = Screen::full();
    for (const Case& c : cases) {
        engine::Label* label = screen->addLabel(0, 0, "Text", c.font, c.size, nullptr);
        EXPECT_EQ(label->fontName(), c.drawnIn) << c.font;
        EXPECT_FLOAT_EQ(label->fontSize(), c.points) << c.font;
        // An empty size means that the label has no fixed box to fit its text into.
        EXPECT_EQ(label->dimensions(), engine::Size()) << c.font;
        EXPECT_EQ(label->horizontalAlignment(), engine::TextHAlign::Center);
        EXPECT_EQ(label->verticalAlignment(), engine::TextVAlign::Top);
    }
    EXPECT_EQ(screen->addLabel(0, 0, "Text", 20, nullptr)->fontName(), "Arial Bold");
}

TEST_F(GraphicsBaseTest, ButtonPictureDefaults) {
    const char* n = kPicture.c_str();
    const char* s = kOther.c_str();
    const char* d = "disabled.png";
    struct Case {
        const char *selected, *disabled;
        std::string wantSelected, wantDisabled;
    };
    // The defaults form a chain: a missing selected picture is the normal one, and a missing
    // disabled picture is whatever the selected one came to be. The second row shows the
    // difference, as its disabled picture is kOther and not kPicture.
    const Case cases[] = {
        {nullptr, nullptr, kPicture, kPicture},
        {s, nullptr, kOther, kOther},
        {nullptr, d, kPicture, d},
        {s, d, kOther, d},
    };
    Screen* screen = Screen::full();
    for (const Case& c : cases) {
        engine::MenuItemImage* button = screen->addButton(0, 0, n, c.selected, c.disabled, nullptr, nullptr);
        EXPECT_EQ(button->normalImage(), kPicture);
        EXPECT_EQ(button->selectedImage(), c.wantSelected);
        EXPECT_EQ(button->disabledImage(), c.wantDisabled);
    }
}

TEST_F(GraphicsBaseTest, ButtonCallsBackWithItselfWhenTapped) {
    Screen* screen = Screen::full();
    engine::Ref* sender = nullptr;
    engine::MenuItemImage* button =
        screen->addButton(100, 100, kPicture.c_str(), nullptr, nullptr, [&](engine::Ref* s) { sender = s; }, nullptr);
    // The screen has to be in the running scene for the tap to reach its button. The tap goes to
    // the button's centre: 100 + 50 across and 1280 - 100 - 25 = 1155 up.
    runScene({screen});
    tap({150, 1155});
    EXPECT_EQ(sender, button);
}

// With no parent given, an element goes on the screen and takes the next number of nChildOrder. On
// a given layer it takes the layer's child count plus one and leaves the screen's counter alone.
TEST_F(GraphicsBaseTest, DrawingOrderRunsOnTheScreenAndFollowsChildCountOnALayer) {
    Screen* screen = Screen::full();
    engine::Node* a = screen->addGraphics(0, 0, kPicture.c_str(), nullptr);
    engine::Node* b = screen->addLabel(0, 0, "b", 20, nullptr);
    engine::MenuItemImage* c = screen->addButton(0, 0, kPicture.c_str(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(a->localZOrder(), 0);
    EXPECT_EQ(b->localZOrder(), 1);
    EXPECT_EQ(c->parent()->localZOrder(), 2);  // the menu holding the button takes the order
    EXPECT_EQ(screen->nChildOrder, 3);

    engine::Node* layer = engine::Node::create();
    for (int i = 0; i < 4; ++i) layer->addChild(engine::Node::create());
    // Four children are there already, so the picture gets 4 + 1 = 5 and the label after it 5 + 1
    // = 6.
    EXPECT_EQ(screen->addGraphics(0, 0, kPicture.c_str(), layer)->localZOrder(), 5);
    EXPECT_EQ(screen->addLabel(0, 0, "x", 20, layer)->localZOrder(), 6);
    EXPECT_EQ(screen->nChildOrder, 3);
}

TEST_F(GraphicsBaseTest, MessageBubbleRisesForThreeSecondsThenGoes) {
    Screen* screen = Screen::full();
    screen->addGraphics(0, 0, kPicture.c_str(), nullptr);
    screen->addGraphics(0, 0, kPicture.c_str(), nullptr);
    runScene({screen});
    // The RefPtr keeps the label alive after the screen has let go of it, so that its parent and
    // last position can still be read at the end.
    engine::RefPtr<engine::Label> bubble = screen->showMessageBubble(400, 640, "Boost!", 30, 100);
    EXPECT_EQ(bubble->parent(), screen);
    EXPECT_EQ(bubble->localZOrder(), 3);  // the screen's child count + 1
    // The bubble does not use up a drawing order: the counter still shows the two pictures.
    EXPECT_EQ(screen->nChildOrder, 2);
    EXPECT_EQ(bubble->color(), engine::kWhite);
    EXPECT_FLOAT_EQ(bubble->fontSize(), 33.0f);

    frames(90);  // half way
    EXPECT_NEAR(bubble->position().y, 640 + 75, 0.01);
    // Frame 179 is just short of the three seconds, so the bubble is still there; two more frames
    // pass the 180th and it is gone.
    frames(89);
    EXPECT_EQ(bubble->parent(), screen);
    frames(2);
    EXPECT_EQ(bubble->parent(), nullptr);
    EXPECT_NEAR(bubble->position().y, 640 + 150, 0.01);
    EXPECT_FLOAT_EQ(bubble->position().x, 400);
}

TEST_F(GraphicsBaseTest, LeavingAScreenDropsItsPictures) {
    engine::TextureCache& cache = engine::TextureCache::instance();
    // Starts from a cache without unused pictures, so that what is found below comes from this
    // screen.
    cache.removeUnusedTextures();
    {
        engine::RefPtr<Screen> screen = Screen::full();
        screen->addGraphics(0, 0, kPicture.c_str(), nullptr);
        EXPECT_NE(cache.find(kPicture), nullptr);
        // The drain gives up the pool's hold on the screen and leaves the RefPtr as its owner.
        // Without it the screen would live on past the end of the block and its picture would
        // still be in the cache.
        engine::AutoreleasePool::instance().drain();
    }
    // The test does not purge the cache again after the block, so the picture must have gone with
    // the screen.
    EXPECT_EQ(cache.find(kPicture), nullptr);
}

}  // namespace
