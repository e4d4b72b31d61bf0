// The window's events into the engine: mouse and fingers as touches in design units, the back
// keys, typing into the focused edit box, and the window going away and coming back.
#include <gmock/gmock.h>

#include <memory>

#include "engine/backend/sdl/EventPump.h"
#include "engine/scene/Layer.h"
#include "engine/widgets/EditBox.h"
#include "support/EngineFixture.h"

namespace {

using engine::AppEvent;
using engine::Vec2;
using ::testing::ElementsAre;

// Hand-built SDL events go through an EventPump into a running scene, and the tests compare what
// comes out with expected text. The free functions fill in one event each, feed passes them on in
// order, and Recorder, a layer in the scene, turns the touches and keys that reach it into log
// lines. Window and quit events show in the PumpResult that feed returns. That result is new for
// each call, while the pump, the scene and the log last for the whole test, so a press or a change
// of focus can span several calls.
class Recorder : public engine::Layer {
public:
    static Recorder* create() { return engine::createInitialised<Recorder>(); }
    bool onTouchBegan(engine::Touch* t, engine::Event*) override { return note("began", t); }
    void onTouchMoved(engine::Touch* t, engine::Event*) override { note("moved", t); }
    void onTouchEnded(engine::Touch* t, engine::Event*) override { note("ended", t); }
    void onTouchCancelled(engine::Touch* t, engine::Event*) override { note("cancelled", t); }
    void onKeyPressed(int code, engine::Event*) override { log.push_back("down " + std::to_string(code)); }
    void onKeyReleased(int code, engine::Event*) override { log.push_back("up " + std::to_string(code)); }
    std::vector<std::string> log;

private:
    // Rounds the position to whole units, so that float noise can't break the exact string
    // comparisons. The true is for onTouchBegan, which claims the touch with it; the other callers
    // drop it.
    bool note(const char* what, engine::Touch* t) {
        log.push_back(std::string(what) + " " + std::to_string(t->id()) + " " + std::to_string(std::lround(t->location().x)) +
                      "," + std::to_string(std::lround(t->location().y)));
        return true;
    }
};

SDL_Event mouse(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    // Motion and button events are different members of the SDL_Event union, so the position must
    // go into the one that matches the type.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
        e.motion.which = which;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.which = which;
    }
    return e;
}

// SDL gives finger positions as fractions of the window, 0 to 1 from the top-left, not as pixels.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

SDL_Event key(Uint32 type, SDL_Keycode code) {
    // The zeroed event is a first press with no modifiers; tests that need a repeat or Shift set
    // that field on the returned copy.
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = code;
    return e;
}

SDL_Event windowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

class EventPumpTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        recorder = Recorder::create();
        recorder->setTouchEnabled(true);
        recorder->setKeyboardEnabled(true);
        scene = runScene({recorder});
    }
    // Events in one call share a result, so appEvents holds what the whole batch produced.
    engine::PumpResult feed(std::initializer_list<SDL_Event> events) {
        engine::PumpResult result;
        for (const SDL_Event& e : events) pump.handle(e, result);
        return result;
    }
    // Offscreen the window is the 800 × 1280 canvas: pixel rows run down, design y up.
    std::unique_ptr<engine::Display> display = engine::Display::openOffscreen();
    // Built from *display, so it must stay declared after it: members are constructed in order and
    // destroyed in reverse.
    engine::EventPump pump{*display};
    Recorder* recorder = nullptr;
    engine::Scene* scene = nullptr;
};

SDL_Event pad(Uint32 type, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.button = button;
    return e;
}

TEST_F(EventPumpTest, GameControllerButtonsAreTheGamesKeys) {
    feed({pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A), pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A),
          pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B), pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_B),
          pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_BACK), pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_BACK),
          pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START),
          pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_START),
          pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_X), pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_X)});
    // A gives 66, B and BACK both give 6, START gives 108, and X leaves no entry.
    EXPECT_THAT(recorder->log, ElementsAre("down 66", "up 66", "down 6", "up 6", "down 6", "up 6", "down 108", "up 108"));
}

// SDL reports a controller plugged in during play, and one unplugged, by these events; a device
// that is gone again (or never was a controller) by the time it is opened changes nothing.
TEST_F(EventPumpTest, ControllersComingAndGoingAreHarmless) {
    SDL_Event added{};
    added.type = SDL_CONTROLLERDEVICEADDED;
    added.cdevice.which = 7;
    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 7;
    // The button press at the end shows that keys still get through after a device that can't be
    // opened has come and gone.
    feed({added, removed, pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A)});
    EXPECT_THAT(recorder->log, ElementsAre("down 66"));
}

TEST_F(EventPumpTest, TheMouseIsATouchInDesignUnits) {
    feed({mouse(SDL_MOUSEBUTTONDOWN, 100, 1180), mouse(SDL_MOUSEMOTION, 120, 1080), mouse(SDL_MOUSEBUTTONUP, 130, 1080),
          mouse(SDL_MOUSEMOTION, 500, 500)});
    // Rows are flipped against the 1280 high canvas: row 1180 becomes y 100 and row 1080 becomes
    // 200. The last motion, with no button held, adds nothing.
    EXPECT_THAT(recorder->log, ElementsAre("began 0 100,100", "moved 0 120,200", "ended 0 130,200"));
}

TEST_F(EventPumpTest, FingersAreTouchesAndTheirMouseEchoesAreDropped) {
    // SDL also reports a finger as a mouse whose id is SDL_TOUCH_MOUSEID. If those echoes passed,
    // each tap would be logged twice, the second time as touch 0.
    feed({finger(SDL_FINGERDOWN, 77, 0.5f, 0.25f), mouse(SDL_MOUSEBUTTONDOWN, 400, 320, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERMOTION, 77, 0.5f, 0.5f), finger(SDL_FINGERUP, 77, 0.5f, 0.5f),
          mouse(SDL_MOUSEBUTTONUP, 400, 640, SDL_TOUCH_MOUSEID)});
    // The fractions are scaled to the design size and y is flipped: 0.5 × 800 = 400 and (1 − 0.25)
    // × 1280 = 960. SDL's finger 77 arrives as touch 1, apart from the mouse's 0.
    EXPECT_THAT(recorder->log, ElementsAre("began 1 400,960", "moved 1 400,640", "ended 1 400,640"));
}

TEST_F(EventPumpTest, EscapeAndBackspaceAreTheBackKey) {
    feed({key(SDL_KEYDOWN, SDLK_ESCAPE), key(SDL_KEYUP, SDLK_ESCAPE), key(SDL_KEYDOWN, SDLK_BACKSPACE),
          key(SDL_KEYUP, SDLK_BACKSPACE), key(SDL_KEYDOWN, SDLK_a)});
    // With no edit box in the scene Backspace counts as back, and the letter key at the end logs
    // nothing.
    EXPECT_THAT(recorder->log, ElementsAre("down 6", "up 6", "down 6", "up 6"));
}

TEST_F(EventPumpTest, SpaceAndEnterAreTheEngineKeysWithoutTheirRepeats) {
    SDL_Event held = key(SDL_KEYDOWN, SDLK_SPACE);
    held.key.repeat = 1;
    feed({key(SDL_KEYDOWN, SDLK_SPACE), held, key(SDL_KEYUP, SDLK_SPACE), key(SDL_KEYDOWN, SDLK_RETURN),
          key(SDL_KEYUP, SDLK_RETURN), key(SDL_KEYDOWN, SDLK_KP_ENTER)});
    const std::string space = std::to_string(engine::kKeySpace), enter = std::to_string(engine::kKeyEnter);
    // The held event, with repeat set, leaves no second "down" for space. Return and the keypad's
    // Enter share one code.
    EXPECT_THAT(recorder->log, ElementsAre("down " + space, "up " + space, "down " + enter, "up " + enter, "down " + enter));
}

TEST_F(EventPumpTest, TextAndEditingKeysGoToTheFocusedEditBox) {
    engine::EditBox* box = engine::EditBox::create({300, 60}, "no-background.png");
    box->setPosition(400, 640);
    scene->addChild(box, 5);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    SDL_strlcpy(text.text.text, "Oslo", sizeof(text.text.text));
    feed({text});  // nobody has the focus yet
    EXPECT_EQ(box->text(), "");
    // The click hits the centre of the box, since row 640 is also y 640 on a 1280 high canvas, and
    // gives it the focus that the text needs.
    feed({mouse(SDL_MOUSEBUTTONDOWN, 400, 640), mouse(SDL_MOUSEBUTTONUP, 400, 640)});
    ASSERT_TRUE(box->isEditing());
    // While the box is being edited Backspace takes off the last letter, "Oslo" to "Osl", and
    // neither its press nor its release reaches the recorder as key 6.
    feed({text, key(SDL_KEYDOWN, SDLK_BACKSPACE), key(SDL_KEYUP, SDLK_BACKSPACE)});
    EXPECT_EQ(box->text(), "Osl");
    feed({key(SDL_KEYDOWN, SDLK_RETURN)});
    EXPECT_FALSE(box->isEditing());
    EXPECT_TRUE(recorder->log.empty()) << "the box took the touch and the keys";
}

// Tab walks the boxes on screen in drawing order, Shift+Tab back; a hidden box is passed over.
TEST_F(EventPumpTest, TabMovesTheFocusThroughTheBoxesOnScreen) {
    engine::EditBox* boxes[3];
    for (int i = 0; i < 3; ++i) {
        boxes[i] = engine::EditBox::create({300, 60}, "no-background.png");
        boxes[i]->setPosition(400, 800 - 100 * i);
        // The boxes share one z-order, so the order they are added in decides the order Tab visits
        // them.
        scene->addChild(boxes[i], 5);
    }
    boxes[1]->setVisible(false);
    SDL_Event shiftTab = key(SDL_KEYDOWN, SDLK_TAB);
    shiftTab.key.keysym.mod = KMOD_LSHIFT;
    feed({key(SDL_KEYDOWN, SDLK_TAB), key(SDL_KEYUP, SDLK_TAB)});
    EXPECT_TRUE(boxes[0]->isEditing());
    // From box 0 the next stop is box 2, because box 1 is hidden.
    feed({key(SDL_KEYDOWN, SDLK_TAB)});
    EXPECT_TRUE(boxes[2]->isEditing());
    feed({key(SDL_KEYDOWN, SDLK_TAB)});
    EXPECT_TRUE(boxes[0]->isEditing()) << "round from the last box to the first";
    // Backwards from the first box wraps round to the last.
    feed({shiftTab});
    EXPECT_TRUE(boxes[2]->isEditing());
    EXPECT_TRUE(recorder->log.empty()) << "Tab is no key of the game's";
}

TEST_F(EventPumpTest, LeavingTheWindowIsTheBackgroundAndComingBackTheForeground) {
    feed({mouse(SDL_MOUSEBUTTONDOWN, 10, 10)});
    // Losing the focus and being minimised make one Background between them, not two, and the
    // touch still held down is cancelled at its last position, so no layer is left waiting for its
    // end.
    EXPECT_THAT(feed({windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), windowEvent(SDL_WINDOWEVENT_MINIMIZED)}).appEvents,
                ElementsAre(AppEvent::Background));
    EXPECT_TRUE(pump.inBackground());
    EXPECT_THAT(recorder->log, ElementsAre("began 0 10,1270", "cancelled 0 10,1270"));
    // Restored but not yet focused: still away.
    EXPECT_TRUE(feed({windowEvent(SDL_WINDOWEVENT_RESTORED)}).appEvents.empty());
    EXPECT_THAT(feed({windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)}).appEvents, ElementsAre(AppEvent::Foreground));
    EXPECT_FALSE(pump.inBackground());
}

TEST_F(EventPumpTest, ClosingTheWindowAsksToQuit) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // Escape is only the back key and must not ask to quit; the request comes from SDL_QUIT.
    EXPECT_FALSE(feed({key(SDL_KEYDOWN, SDLK_ESCAPE)}).quitRequested);
    EXPECT_TRUE(feed({quit}).quitRequested);
}

}  // namespace
