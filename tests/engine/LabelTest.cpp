// TrueType labels: font look-up, sizes measured with the real font metrics, wrapping and
// alignment in a fixed box, one-line text cut with an ellipsis, outlines, and missing fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <span>

#include <string>

#include "engine/base/Ref.h"
#include "engine/nodes/Label.h"
#include "engine/platform/Files.h"
#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"
#include "engine/render/Fonts.h"
#include "engine/render/Renderer.h"
#include "support/FixtureAssets.h"

using namespace engine;

namespace {

// Lays out labels with real fonts and checks the result through `contentSize` and through `block`,
// which holds the lines with their text and boxes. Boxes have their origin at the bottom left with
// y growing upwards, so the first line of top-aligned text touches the box's full height. A box
// dimension of 0 sets no limit in that direction, and the label then takes its measured size
// there. The expected numbers depend on the Liberation and DejaVu fonts being installed.
class LabelTest : public FixtureAssetsTest {
protected:
    // The defaults give an unboxed label in Arial Bold, so most tests name only what they vary.
    // Note that centring is this helper's default; `Label::create` itself starts at left.
    static RefPtr<Label> label(const std::string& text, float size = 35, Size box = {},
                               TextHAlign h = TextHAlign::Center, TextVAlign v = TextVAlign::Top) {
        return RefPtr<Label>(Label::create(text, "Arial Bold", size, box, h, v));
    }
};

TEST_F(LabelTest, ArialBoldIsLiberationSansBold) {
    EXPECT_NE(Fonts::instance().resolve("Arial Bold").find("LiberationSans-Bold"), std::string::npos);
    EXPECT_NE(Fonts::instance().resolve("Arial").find("LiberationSans-Regular"), std::string::npos);
}

TEST_F(LabelTest, HelloAtThirtyFivePointsHasLiberationSansBoldMetrics) {
    // Advance widths in Liberation Sans Bold (= Arial Bold): H .722, e .556, l .278, o .611 em.
    const Size size = label("Hello")->contentSize();
    // .722 + .556 + 2 x .278 + .611 = 2.445 em, about 85.6 at size 35. The tolerance leaves room
    // for glyph widths rounded to whole pixels.
    EXPECT_NEAR(size.width, 2.445 * 35, 3);
    // Ascent .905 + descent .212 em.
    EXPECT_NEAR(size.height, 1.117 * 35, 2);
}

TEST_F(LabelTest, MeasuredSizeGrowsWithTextAndLines) {
    const Size hello = label("Hello")->contentSize();
    const Size longer = label("Hello World")->contentSize();
    const Size twoLines = label("Hello\nWorld")->contentSize();
    EXPECT_GT(longer.width, hello.width);
    EXPECT_EQ(longer.height, hello.height);
    // The factor is below 2 so that the test doesn't depend on the exact line spacing.
    EXPECT_GT(twoLines.height, 1.8f * hello.height);
    // The width is that of the widest line, not the sum of the lines.
    EXPECT_LT(twoLines.width, longer.width);
    EXPECT_GT(label("Hello", 38.5f)->contentSize().width, hello.width);
    // Empty text measures zero in height too, not one empty line.
    EXPECT_EQ(label("")->contentSize(), Size(0, 0));

    RefPtr<Label> score = label("9");
    const float one = score->contentSize().width;
    // The label has been measured once already, so this fails if `setString` leaves the old size
    // in place.
    score->setString("1000");
    EXPECT_GT(score->contentSize().width, 3.5f * one);
}

TEST_F(LabelTest, FixedBoxWrapsAndAlignsTheText) {
    RefPtr<Label> text = label("Enter Zentu User Name and Password. If you do not have, signup to get it", 17.5f,
                               {450, 200}, TextHAlign::Center, TextVAlign::Top);
    // With a fixed box the content size is the box, however little of it the text fills.
    EXPECT_EQ(text->contentSize(), Size(450, 200));
    const TextBlock& block = text->block();
    ASSERT_GE(block.lines.size(), 2u);
    EXPECT_FLOAT_EQ(block.lines[0].box.maxY(), 200);  // top-aligned
    for (const TextLine& line : block.lines) {
        EXPECT_LE(line.box.size.width, 450);
        // 225 is the middle of the 450 wide box; each line is centred by itself, so the check
        // holds for short last lines too.
        EXPECT_NEAR(line.box.minX() + line.box.size.width / 2, 225, 1);  // centred
    }
    EXPECT_EQ(block.lines[0].text.rfind("Enter", 0), 0u);

    const struct {
        TextHAlign h;
        TextVAlign v;
        float left, bottom;  // of the line's box in a 200 x 100 box, -1: centred
    } cases[] = {{TextHAlign::Left, TextVAlign::Bottom, 0, 0}, {TextHAlign::Right, TextVAlign::Center, -1, -1}};
    // A negative `left` makes the check use the line's right edge, which must be at 200; a
    // negative `bottom` makes it use the line's middle, which must be within 1 of 50.
    for (const auto& c : cases) {
        RefPtr<Label> one = label("Close", 20, {200, 100}, c.h, c.v);
        const Rect box = one->block().lines.at(0).box;
        if (c.left >= 0) EXPECT_FLOAT_EQ(box.minX(), c.left);
        else EXPECT_FLOAT_EQ(box.maxX(), 200);
        if (c.bottom >= 0) EXPECT_FLOAT_EQ(box.minY(), c.bottom);
        else EXPECT_NEAR(box.minY() + box.size.height / 2, 50, 1);
    }
}

TEST_F(LabelTest, WordWiderThanTheBoxIsBrokenBetweenCharacters) {
    // The height of 0 lets the text run to as many lines as it needs.
    RefPtr<Label> text = label("averyveryverylongaddress@example.com", 20, {100, 0});
    ASSERT_GE(text->block().lines.size(), 3u);
    std::string joined;
    for (const TextLine& line : text->block().lines) {
        EXPECT_LE(line.box.size.width, 100);
        joined += line.text;
    }
    // Joining the lines gives the input back: breaking inside a word neither drops a character nor
    // adds a hyphen.
    EXPECT_EQ(joined, "averyveryverylongaddress@example.com");
    // The width stays at the box's 100 even though the broken lines may be narrower.
    EXPECT_EQ(text->contentSize().width, 100);
}

// Heights and scores are measured from the digits' metrics instead of being shaped every
// frame; the width must be the library's own, in every font and size, and a line of digits
// too wide for its box still wraps.
TEST_F(LabelTest, LinesOfDigitsMeasureAsTheLibraryMeasuresThem) {
    for (const char* family : {"Arial Bold", "Arial", "DejaVu Sans"})
        for (const float size : {12.0f, 35.0f, 38.5f, 46.2f, 90.0f}) {
            // The library is asked with the same font at the same size as the label, so the widths
            // must agree exactly, without a tolerance.
            TTF_Font* font = Fonts::instance().open(Fonts::instance().resolve(family), size);
            ASSERT_NE(font, nullptr) << family;
            // These fonts' digits add up: the labels take the quick way.
            EXPECT_NE(Fonts::instance().digitMetrics(font), nullptr) << family << " " << size;
            for (const std::string text : {"0", "7", "10", "1046", "1111111", "9081726354", "00000000000000000000"}) {
                SCOPED_TRACE(std::string(family) + " " + std::to_string(size) + " " + text);
                RefPtr<Label> shown(Label::create(text, family, size));
                int w = 0, h = 0;
                ASSERT_EQ(TTF_SizeUTF8(font, text.c_str(), &w, &h), 0);
                // The height compared is the font's line height, not the `h` measured for this
                // text.
                EXPECT_EQ(shown->contentSize(), Size(static_cast<float>(w), static_cast<float>(TTF_FontHeight(font))));
                ASSERT_EQ(shown->block().lines.size(), 1u);
                EXPECT_EQ(shown->block().lines[0].box.size.width, static_cast<float>(w));
            }
        }
    // A digit of this font is about .556 em, or 11 at size 20, so five fit into 60 and fifteen
    // digits need three lines.
    RefPtr<Label> narrow = label("123456789012345", 20, {60, 0});
    EXPECT_GE(narrow->block().lines.size(), 3u);
    for (const TextLine& line : narrow->block().lines) EXPECT_LE(line.box.size.width, 60);
}

TEST_F(LabelTest, MissingFontIsLoggedOnceAndMeasuresAsEmpty) {
    // Two labels ask for the same missing file, one of them with a box. One log line for both
    // means the failure is remembered outside the label.
    RefPtr<Label> a(Label::create("Hello", "fonts/nowhere.ttf", 35));
    RefPtr<Label> b(Label::create("Hello", "fonts/nowhere.ttf", 35, {100, 50}));
    EXPECT_EQ(a->contentSize(), Size(0, 0));
    // The box still decides the content size when there is no font to lay out lines with.
    EXPECT_EQ(b->contentSize(), Size(100, 50));
    EXPECT_TRUE(b->block().lines.empty());
    int mentions = 0;
    // The comparison adds 1 for each journal line that names the file.
    for (const std::string& line : Journal::instance().lines()) mentions += line.find("nowhere.ttf") != std::string::npos;
    EXPECT_EQ(mentions, 1);
}

TEST_F(LabelTest, FontFileIsFoundThroughTheSearchPaths) {
    // The font is found at asset root, search path and file name joined, which is the path
    // expected below. It is the file that "Arial Bold" resolves to, so both labels must measure
    // the same.
    Files::instance().setAssetRoot("/usr/share/fonts/truetype");
    Files::instance().setSearchPaths({"liberation"});
    RefPtr<Label> text(Label::create("Hello", "LiberationSans-Bold.ttf", 35));
    EXPECT_EQ(text->contentSize(), label("Hello")->contentSize());
    EXPECT_EQ(text->block().fontPath, "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf");
}

TEST_F(LabelTest, DumpFieldsNameTextFontAndSize) {
    RefPtr<Label> text(Label::create("MY RANK: \"7\"", "Arial Bold", 38.5f));
    Node::Fields fields;
    // Field values are ready-made JSON: strings carry their own quotes, so the quotes around 7
    // appear escaped within them, while the size is a bare number. No alignment was passed, so
    // left and top are the defaults of `Label::create`.
    text->kindFields(fields);
    EXPECT_EQ(fields, (Node::Fields{{"text", "\"MY RANK: \\\"7\\\"\""},
                                    {"font", "\"Arial Bold\""},
                                    {"size", "38.5"},
                                    {"hAlign", "\"left\""},
                                    {"vAlign", "\"top\""}}));
}

// A table cell's text keeps to its row: one line, cut with an ellipsis to the box's width.
TEST_F(LabelTest, OneLineTextIsCutWithAnEllipsisToItsBox) {
    struct Case {
        const char* text;
        const char* shown;  // null: cut, ending with the ellipsis
    };
    // Texts that fit must come through whole, without an ellipsis. The newline becomes a space, as
    // a single line has no place for a break.
    const Case cases[] = {
        {"Ann", "Ann"},
        {"Oslo / Norway", "Oslo / Norway"},
        {"Llanfairpwllgwyngyll / United Kingdom", nullptr},
        {"Zoë Zoë Zoë Zoë Zoë Zoë Zoë Zoë", nullptr},
        {"two\nlines", "two lines"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RefPtr<Label> text = label(c.text, 24.5f, {200, 65}, TextHAlign::Left, TextVAlign::Center);
        // The flag is set after the label is made, so the layout read below must already take it
        // into account.
        text->setOneLine(true);
        ASSERT_EQ(text->block().lines.size(), 1u);
        const TextLine& line = text->block().lines.front();
        EXPECT_LE(line.box.size.width, 200);
        EXPECT_EQ(text->contentSize(), Size(200, 65));
        if (c.shown) {
            EXPECT_EQ(line.text, c.shown);
            continue;
        }
        ASSERT_GE(line.text.size(), 4u);
        // The ellipsis is one character but three bytes in UTF-8, hence the 3 here and in the cut
        // below.
        EXPECT_EQ(line.text.substr(line.text.size() - 3), "\xE2\x80\xA6");
        // Cut between whole characters, as long as still fits with the ellipsis.
        const std::string kept = line.text.substr(0, line.text.size() - 3);
        // What is left before the ellipsis must be the start of the original text, with nothing
        // replaced or skipped.
        EXPECT_EQ(std::string(c.text).rfind(kept, 0), 0u) << line.text;
        EXPECT_NE(static_cast<unsigned char>(kept.back()) & 0xC0, 0x80u) << "a character split in two";
    }
    // Without the flag the same text wraps over several lines.
    EXPECT_GT(label("Llanfairpwllgwyngyll / United Kingdom", 24.5f, {200, 65})->block().lines.size(), 1u);
}

// An outline is the text drawn in its colour around the text, under it; the text keeps its own.
TEST_F(LabelTest, OutlineDrawsRingCopiesUnderTheTextAndShowsInTheDump) {
    // Stands in for a real renderer and keeps, in drawing order, where each text was put and in
    // which colour. Later entries lie on top of earlier ones.
    struct Recorder : Renderer {
        std::vector<std::pair<Vec2, Color3>> texts;
        void drawTriangles(Texture&, std::span<const Vertex>, std::span<const int>, const Affine&, Color3,
                           float) override {}
        void drawText(const TextBlock&, const Affine& toWorld, Color3 colour, float) override {
            // Only the translation is kept, which is enough because the copies differ from the
            // text by their offset.
            texts.emplace_back(Vec2(toWorld.tx, toWorld.ty), colour);
        }
    };
    RefPtr<Label> text = label("Error!", 30);
    text->setColor(kRed);
    text->setOutline({20, 14, 32}, 2);
    Recorder recorder;
    text->draw(recorder, Affine{}, 1);
    // Eight copies make the ring, and the text itself is the ninth.
    ASSERT_EQ(recorder.texts.size(), 9u);
    // Stops before the last entry, which is the text and is checked on its own.
    for (std::size_t i = 0; i + 1 < recorder.texts.size(); ++i) {
        EXPECT_EQ(recorder.texts[i].second, (Color3{20, 14, 32}));
        const Vec2 d = recorder.texts[i].first;
        // The copies lie on a circle of the outline's width: one shifted by 2 in both x and y
        // would be 2.83 away and fail.
        EXPECT_NEAR(std::hypot(d.x, d.y), 2, 0.01);
    }
    // The text comes last, so it covers the ring, and is not shifted itself.
    EXPECT_EQ(recorder.texts.back(), std::make_pair(Vec2(0, 0), kRed));

    Node::Fields fields;
    text->kindFields(fields);
    // The outline's fields follow the usual ones, colour first and width last.
    EXPECT_EQ(fields.back(), (std::pair<std::string, std::string>{"outlineWidth", "2"}));
    EXPECT_EQ(fields[fields.size() - 2], (std::pair<std::string, std::string>{"outline", "[20, 14, 32]"}));
}

}  // namespace
