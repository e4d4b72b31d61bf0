// TrueType labels: font look-up, sizes measured with the real font metrics, wrapping and
// alignment in a fixed box, and missing fonts.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/Ref.h"
#include "engine/nodes/Label.h"
#include "engine/platform/Files.h"
#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"
#include "engine/render/Fonts.h"
#include "support/FixtureAssets.h"

using namespace engine;

namespace {

class LabelTest : public FixtureAssetsTest {
protected:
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
    EXPECT_GT(twoLines.height, 1.8f * hello.height);
    EXPECT_LT(twoLines.width, longer.width);
    EXPECT_GT(label("Hello", 38.5f)->contentSize().width, hello.width);
    EXPECT_EQ(label("")->contentSize(), Size(0, 0));

    RefPtr<Label> score = label("9");
    const float one = score->contentSize().width;
    score->setString("1000");
    EXPECT_GT(score->contentSize().width, 3.5f * one);
}

TEST_F(LabelTest, FixedBoxWrapsAndAlignsTheText) {
    RefPtr<Label> text = label("Enter Zentu User Name and Password. If you do not have, signup to get it", 17.5f,
                               {450, 200}, TextHAlign::Center, TextVAlign::Top);
    EXPECT_EQ(text->contentSize(), Size(450, 200));
    const TextBlock& block = text->block();
    ASSERT_GE(block.lines.size(), 2u);
    EXPECT_FLOAT_EQ(block.lines[0].box.maxY(), 200);  // top-aligned
    for (const TextLine& line : block.lines) {
        EXPECT_LE(line.box.size.width, 450);
        EXPECT_NEAR(line.box.minX() + line.box.size.width / 2, 225, 1);  // centred
    }
    EXPECT_EQ(block.lines[0].text.rfind("Enter", 0), 0u);

    const struct {
        TextHAlign h;
        TextVAlign v;
        float left, bottom;  // of the line's box in a 200 x 100 box, -1: centred
    } cases[] = {{TextHAlign::Left, TextVAlign::Bottom, 0, 0}, {TextHAlign::Right, TextVAlign::Center, -1, -1}};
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
    RefPtr<Label> text = label("averyveryverylongaddress@example.com", 20, {100, 0});
    ASSERT_GE(text->block().lines.size(), 3u);
    std::string joined;
    for (const TextLine& line : text->block().lines) {
        EXPECT_LE(line.box.size.width, 100);
        joined += line.text;
    }
    EXPECT_EQ(joined, "averyveryverylongaddress@example.com");
    EXPECT_EQ(text->contentSize().width, 100);
}

// Heights and scores are measured from the digits' metrics instead of being shaped every
// frame; the width must be the library's own, in every font and size, and a line of digits
// too wide for its box still wraps.
TEST_F(LabelTest, LinesOfDigitsMeasureAsTheLibraryMeasuresThem) {
    for (const char* family : {"Arial Bold", "Arial", "DejaVu Sans"})
        for (const float size : {12.0f, 35.0f, 38.5f, 46.2f, 90.0f}) {
            TTF_Font* font = Fonts::instance().open(Fonts::instance().resolve(family), size);
            ASSERT_NE(font, nullptr) << family;
            // These fonts' digits add up: the labels take the quick way.
            EXPECT_NE(Fonts::instance().digitMetrics(font), nullptr) << family << " " << size;
            for (const std::string text : {"0", "7", "10", "1046", "1111111", "9081726354", "00000000000000000000"}) {
                SCOPED_TRACE(std::string(family) + " " + std::to_string(size) + " " + text);
                RefPtr<Label> shown(Label::create(text, family, size));
                int w = 0, h = 0;
                ASSERT_EQ(TTF_SizeUTF8(font, text.c_str(), &w, &h), 0);
                EXPECT_EQ(shown->contentSize(), Size(static_cast<float>(w), static_cast<float>(TTF_FontHeight(font))));
                ASSERT_EQ(shown->block().lines.size(), 1u);
                EXPECT_EQ(shown->block().lines[0].box.size.width, static_cast<float>(w));
            }
        }
    RefPtr<Label> narrow = label("123456789012345", 20, {60, 0});
    EXPECT_GE(narrow->block().lines.size(), 3u);
    for (const TextLine& line : narrow->block().lines) EXPECT_LE(line.box.size.width, 60);
}

TEST_F(LabelTest, MissingFontIsLoggedOnceAndMeasuresAsEmpty) {
    RefPtr<Label> a(Label::create("Hello", "fonts/nowhere.ttf", 35));
    RefPtr<Label> b(Label::create("Hello", "fonts/nowhere.ttf", 35, {100, 50}));
    EXPECT_EQ(a->contentSize(), Size(0, 0));
    EXPECT_EQ(b->contentSize(), Size(100, 50));
    EXPECT_TRUE(b->block().lines.empty());
    int mentions = 0;
    for (const std::string& line : Journal::instance().lines()) mentions += line.find("nowhere.ttf") != std::string::npos;
    EXPECT_EQ(mentions, 1);
}

TEST_F(LabelTest, FontFileIsFoundThroughTheSearchPaths) {
    Files::instance().setAssetRoot("/usr/share/fonts/truetype");
    Files::instance().setSearchPaths({"liberation"});
    RefPtr<Label> text(Label::create("Hello", "LiberationSans-Bold.ttf", 35));
    EXPECT_EQ(text->contentSize(), label("Hello")->contentSize());
    EXPECT_EQ(text->block().fontPath, "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf");
}

TEST_F(LabelTest, DumpFieldsNameTextFontAndSize) {
    RefPtr<Label> text(Label::create("MY RANK: \"7\"", "Arial Bold", 38.5f));
    Node::Fields fields;
    text->kindFields(fields);
    EXPECT_EQ(fields, (Node::Fields{{"text", "\"MY RANK: \\\"7\\\"\""}, {"font", "\"Arial Bold\""}, {"size", "38.5"}}));
}

}  // namespace
