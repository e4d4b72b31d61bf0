// The three widgets driven by touches and typing: the slider's percent and its events, the
// edit box's focus, limits, masking and delegate, and the table view's cells and scrolling.
#include <gmock/gmock.h>

#include <set>
#include <string>
#include <vector>

#include "engine/widgets/EditBox.h"
#include "engine/widgets/Slider.h"
#include "engine/widgets/TableView.h"
#include "support/EngineFixture.h"

namespace {

using engine::Vec2;
using ::testing::ElementsAre;

// Ends in a slash, so a test appends a bare file name.
const std::string kFixtures = std::string(ZORBOLT_TEST_DIR) + "/engine/fixtures/";

std::string field(const engine::Node& node, const std::string& key) {
    engine::Node::Fields fields;
    node.kindFields(fields);
    for (const auto& [k, v] : fields)
        if (k == key) return v;
    return "<none>";
}

// ---- slider

class SliderTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine::Scene* scene = runScene();
        // As the options screen has it: anchored at its top centre, here over x 300..500, y 412..432.
        slider = engine::Slider::create(kFixtures + "draw_bar.png", kFixtures + "draw_bar.png",
                                        kFixtures + "draw_white.png", kFixtures + "draw_nine.png");
        slider->setAnchorPoint({0.5f, 1.0f});
        slider->setPosition(400, 432);
        slider->setPercent(50);
        slider->setEventListener([this](engine::Ref* sender, engine::Slider::EventType type) {
            EXPECT_EQ(sender, slider);
            // The percent is read back from the slider inside the callback, so the log also shows
            // that the new value is in place before the event is sent.
            if (type == engine::Slider::EventType::PercentChanged)
                events.push_back("percent " + std::to_string(slider->percent()));
            else
                events.push_back(type == engine::Slider::EventType::ThumbDown ? "down"
                                 : type == engine::Slider::EventType::ThumbUp ? "up"
                                                                              : "cancel");
        });
        scene->addChild(slider);
    }
    engine::Slider* slider = nullptr;
    std::vector<std::string> events;
};

TEST_F(SliderTest, DraggingSetsThePercentWithOneEventPerChange) {
    // With the bar over x 300..500, the percent is (x - 300) / 200 × 100. Touching down at 300
    // already moves it from 50 to 0, 350 gives 25, 350.4 gives 25.2 and stays 25, and 900 is held
    // at 100. Lifting at the last point adds only "up".
    engine::driver::touchBegin({300, 422});
    EXPECT_TRUE(slider->isThumbPressed());
    engine::driver::touchMove({350, 422});
    engine::driver::touchMove({350.4f, 425});  // still 25
    engine::driver::touchMove({400, 422});
    engine::driver::touchMove({900, 422});     // past the end
    engine::driver::touchEnd({900, 422});
    EXPECT_THAT(events, ElementsAre("down", "percent 0", "percent 25", "percent 50", "percent 100", "up"));
    EXPECT_EQ(slider->percent(), 100);
    EXPECT_FALSE(slider->isThumbPressed());
    EXPECT_EQ(field(*slider, "percent"), "100");
}

TEST_F(SliderTest, ATapSetsThePercentWhereItLands) {
    // (450 - 300) / 200 is 75 percent. The press is reported before the change it causes.
    tap({450, 420});
    EXPECT_THAT(events, ElementsAre("down", "percent 75", "up"));
    tap({450, 420});  // the same percent again: no change, no event
    EXPECT_THAT(events, ElementsAre("down", "percent 75", "up", "down", "up"));
}

TEST_F(SliderTest, TouchesOffTheSliderOrWhileDisabledDoNothing) {
    // The first tap is level with the bar's middle but above its top at 432, the second is at the
    // right height but left of its start at 300.
    tap({400, 600});
    tap({250, 422});
    slider->setEnabled(false);
    // Would give 75 if the slider were enabled.
    tap({450, 422});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(slider->percent(), 50);
}

TEST_F(SliderTest, SettingThePercentFromCodeClampsAndSendsNothing) {
    slider->setPercent(140);
    EXPECT_EQ(slider->percent(), 100);
    slider->setPercent(-3);
    EXPECT_EQ(slider->percent(), 0);
    // Both calls did change the percent, from 50 to 100 and then to 0, so an empty log means that
    // setPercent doesn't report, not that nothing happened.
    EXPECT_TRUE(events.empty());
}

// ---- edit box

struct RecordingDelegate : engine::EditBoxDelegate {
    void editBoxEditingDidBegin(engine::EditBox*) override { log.push_back("began"); }
    void editBoxEditingDidEnd(engine::EditBox*) override { log.push_back("ended"); }
    void editBoxTextChanged(engine::EditBox* box, const std::string& text) override {
        log.push_back("changed " + text);
        // Sets the text from inside its own change callback. This must neither recurse nor log a
        // second "changed".
        if (rewrite) box->setText(text);  // as the submit screen does
    }
    void editBoxReturn(engine::EditBox*) override { log.push_back("return"); }
    // Callbacks in the order they arrive. Boxes from make share one delegate, so the entries of
    // several boxes are mixed here without saying which box sent them.
    std::vector<std::string> log;
    bool rewrite = false;
};

class EditBoxTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        scene = runScene();
        box = make({400, 640});
    }
    // Adds a box to the running scene with the settings the tests count on: at most 10 characters,
    // a placeholder and the shared delegate. At 55 high, boxes placed at y 640 and y 300 don't
    // overlap, so a tap reaches just one.
    engine::EditBox* make(Vec2 at) {
        engine::EditBox* b = engine::EditBox::create({375, 55}, kFixtures + "draw_nine.png");
        b->setPosition(at);
        b->setFont("Arial Bold", 30);
        b->setMaxLength(10);
        b->setPlaceholder("Enter name");
        b->setDelegate(&delegate);
        scene->addChild(b);
        return b;
    }
    engine::Scene* scene = nullptr;
    engine::EditBox* box = nullptr;
    RecordingDelegate delegate;
};

TEST_F(EditBoxTest, TappingFocusesAndTypingStopsAtTheMaximumLength) {
    box->typeText("ignored");  // not focused yet
    EXPECT_EQ(box->text(), "");
    tap({400, 640});
    // Fatal on failure, because the next lines call through the focused pointer.
    ASSERT_EQ(engine::EditBox::focused(), box);
    engine::EditBox::focused()->typeText("abcdefghij");
    engine::EditBox::focused()->typeText("k");  // the 11th character
    EXPECT_EQ(box->text(), "abcdefghij");
    box->deleteBackward();
    box->pressReturn();
    // Ten characters typed in one call give one "changed", the refused "k" gives none, and Return
    // ends the editing before it is reported itself.
    EXPECT_THAT(delegate.log, ElementsAre("began", "changed abcdefghij", "changed abcdefghi", "ended", "return"));
    EXPECT_EQ(engine::EditBox::focused(), nullptr);
}

TEST_F(EditBoxTest, PasswordModeShowsBulletsAndKeepsTheText) {
    box->setInputFlag(engine::EditInputFlag::Password);
    tap({400, 640});
    box->typeText("s3cret");
    EXPECT_EQ(box->text(), "s3cret");
    EXPECT_EQ(box->shownText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    EXPECT_EQ(field(*box, "password"), "true");
    // Only the absence of the clear text is checked, so the test doesn't fix how the dump shows a
    // password.
    EXPECT_EQ(field(*box, "text").find("s3cret"), std::string::npos);
}

TEST_F(EditBoxTest, DumpFieldsAndPlaceholder) {
    EXPECT_EQ(box->shownText(), "Enter name");
    // The dump puts quotes around texts, so an empty box reads as two quotes. The placeholder is
    // shown in the box but isn't reported as its text.
    EXPECT_EQ(field(*box, "text"), "\"\"");
    EXPECT_EQ(field(*box, "placeholder"), "\"Enter name\"");
    EXPECT_EQ(field(*box, "maxLength"), "10");
    EXPECT_EQ(field(*box, "password"), "false");
    // 27 characters against a limit of 10: the limit holds for typing only, and setText doesn't
    // call the delegate.
    box->setText("a much longer text than ten");  // code may set any text
    EXPECT_EQ(box->shownText(), "a much longer text than ten");
    EXPECT_TRUE(delegate.log.empty());
}

TEST_F(EditBoxTest, SentenceCapitalisationKeepsTheTypedCaseAndADelegateThatSetsTheTextAgain) {
    // Lifts the fixture's limit of 10, which would cut the 12 characters typed below.
    box->setMaxLength(0);
    box->setInputFlag(engine::EditInputFlag::InitialCapsSentence);
    delegate.rewrite = true;
    tap({400, 640});
    box->typeText("new york. ok");
    EXPECT_EQ(box->text(), "new york. ok");
    EXPECT_THAT(delegate.log, ElementsAre("began", "changed new york. ok"));
}

TEST_F(EditBoxTest, FocusMovesBetweenBoxesAndLeavesOnATapElsewhere) {
    engine::EditBox* other = make({400, 300});
    tap({400, 640});
    tap({400, 300});
    EXPECT_EQ(engine::EditBox::focused(), other);
    tap({100, 1000});
    EXPECT_EQ(engine::EditBox::focused(), nullptr);
    // The first box ends before the second begins, and the tap outside both ends the second
    // without starting another.
    EXPECT_THAT(delegate.log, ElementsAre("began", "ended", "began", "ended"));
}

TEST_F(EditBoxTest, AHiddenOrRemovedBoxTakesNoMoreText) {
    tap({400, 640});
    box->setVisible(false);
    // Typed straight into the box rather than through focused(), so it is the box itself that has
    // to refuse the text.
    box->typeText("x");
    EXPECT_EQ(box->text(), "");
    EXPECT_EQ(engine::EditBox::focused(), nullptr);
    box->setVisible(true);
    // Focused again first, so that the null below is the work of the removal. After it only the
    // static focused() is asked, as the box may be gone.
    tap({400, 640});
    box->removeFromParent();
    EXPECT_EQ(engine::EditBox::focused(), nullptr);
}

// ---- table view

struct Rows : engine::TableViewDataSource, engine::TableViewDelegate {
    engine::Size tableCellSizeForIndex(engine::TableView*, int) override { return {300, 100}; }
    // Takes a cell the table has finished with and creates one only if there is none. Both cases
    // are logged in asked, but made counts new cells alone, which lets tests put a bound on how
    // many the table needs.
    engine::TableViewCell* tableCellAtIndex(engine::TableView* table, int idx) override {
        asked.push_back(idx);
        engine::TableViewCell* cell = table->dequeueCell();
        if (!cell) {
            cell = engine::TableViewCell::create();
            ++made;
        }
        return cell;
    }
    int numberOfCellsInTableView(engine::TableView*) override { return count; }
    void tableCellTouched(engine::TableView*, engine::TableViewCell* cell) override { touched.push_back(cell->idx()); }
    void scrollViewDidScroll(engine::ScrollView*) override { ++scrolls; }

    // A test that changes this must call reloadData before the table is checked again.
    int count = 100;
    std::vector<int> asked;
    std::vector<int> touched;
    int made = 0;
    int scrolls = 0;
};

class TableViewTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        engine::Scene* scene = runScene();
        // 300 × 350 at (100, 200): the view spans y 200..550 and shows three and a half rows.
        table = engine::TableView::create(&rows, {300, 350});
        table->setDirection(engine::ScrollDirection::Vertical);
        table->setPosition(100, 200);
        table->setVerticalFillOrder(engine::VerticalFillOrder::TopDown);
        table->setDelegate(&rows);
        scene->addChild(table);
        table->reloadData();
    }
    // Collects the rows the table currently holds a cell for; cellAtIndex gives null for the
    // others.
    std::set<int> inView() const {
        std::set<int> out;
        for (int i = 0; i < rows.count; ++i)
            if (table->cellAtIndex(i)) out.insert(i);
        return out;
    }
    // World position of a row's top left corner, as cells are 100 high with y growing upwards. The
    // row must be in view, because its cell is used unchecked.
    Vec2 cellTop(int idx) const { return table->cellAtIndex(idx)->convertToWorldSpace({0, 100}); }
    // Moves in ten equal steps, as a finger would, instead of one jump. From y 300 to 450 each
    // step is 15, and the last lands exactly on the end point.
    void drag(Vec2 from, Vec2 to) {
        engine::driver::touchBegin(from);
        for (int step = 1; step <= 10; ++step) engine::driver::touchMove(from + (to - from) * (step / 10.0f));
        engine::driver::touchEnd(to);
    }
    Rows rows;
    engine::TableView* table = nullptr;
};

TEST_F(TableViewTest, AsksOnlyForTheCellsItShowsFromTheTopDown) {
    // A single pass over four rows: 350 / 100 is three and a half, and the half row needs a cell
    // too.
    EXPECT_THAT(rows.asked, ElementsAre(0, 1, 2, 3));
    EXPECT_EQ(inView(), (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(cellTop(0), Vec2(100, 550));
    EXPECT_EQ(cellTop(1), Vec2(100, 450));
}

TEST_F(TableViewTest, DraggingScrollsAndMakesTheCellsThatComeIntoView) {
    rows.asked.clear();
    // Row 0 now spans 600..700 and is out of view, row 1 sticks out at the top, and row 4 sits on
    // the bottom edge at 200..300. Row 5 would only touch that edge, so it isn't asked for.
    drag({250, 300}, {250, 450});  // content follows the finger up by 150
    EXPECT_THAT(rows.asked, ElementsAre(4));
    EXPECT_EQ(inView(), (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(cellTop(1), Vec2(100, 600));
    EXPECT_GT(rows.scrolls, 0);
    EXPECT_TRUE(rows.touched.empty());
    EXPECT_LE(rows.made, 5);
}

TEST_F(TableViewTest, ScrollingStaysWithinBounds) {
    drag({250, 300}, {250, 100});  // pulling down at the top
    EXPECT_EQ(cellTop(0), Vec2(100, 550));
    // The content is 100 × 100 high and the view 350, which leaves 9650 to scroll. Forty drags of
    // 330 come to 13200, more than enough to reach the end.
    for (int i = 0; i < 40; ++i) drag({250, 210}, {250, 540});  // flick to the very end
    ASSERT_NE(table->cellAtIndex(99), nullptr);
    EXPECT_EQ(table->cellAtIndex(99)->convertToWorldSpace({0, 0}), Vec2(100, 200));
    EXPECT_EQ(table->contentOffset(), table->maxContainerOffset());
    // A view 350 high can cut across five rows at most, as in 25 + 3 × 100 + 25.
    EXPECT_LE(table->cellsInView(), 5u);
    EXPECT_LE(rows.made, 6) << "cells scrolled out are reused";
}

TEST_F(TableViewTest, ATapTellsTheDelegateWhichCell) {
    tap({250, 500});  // row 0 spans 450..550
    tap({250, 360});  // row 1 spans 350..450
    // Row 3 spans 150..250 and hangs over the view's bottom edge at 200, so this also checks that
    // the clipped part of a shown row takes no touch.
    tap({250, 150});  // below the view
    EXPECT_THAT(rows.touched, ElementsAre(0, 1));
}

TEST_F(TableViewTest, ReloadKeepsTheScrollWhereTheContentAllows) {
    drag({250, 300}, {250, 450});
    table->reloadData();
    EXPECT_EQ(cellTop(1), Vec2(100, 600));
    rows.count = 2;  // now shorter than the view: it sits at the top
    table->reloadData();
    // Two rows fill 200 of the 350, so row 0 keeps to the top at 550, the lowest 150 stay empty,
    // and the drag below has nothing to scroll.
    EXPECT_EQ(inView(), (std::set<int>{0, 1}));
    EXPECT_EQ(cellTop(0), Vec2(100, 550));
    drag({250, 300}, {250, 450});
    EXPECT_EQ(cellTop(0), Vec2(100, 550));
    rows.count = 0;
    table->reloadData();
    EXPECT_EQ(table->cellsInView(), 0u);
}

}  // namespace
