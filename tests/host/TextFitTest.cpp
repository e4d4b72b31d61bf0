// Every text fits what holds it, on every screen the docs/screenshots scripts visit with the
// shipped pictures: a label's lines, measured with the game's own fonts, lie inside the picture
// drawn under it with clear padding, are no wider than the label's own box, and cover no other
// text on that picture; every button lies inside the panel under it with a margin past the
// panel's rim; and a coloured status line has a ring that stands out from its colour.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/nodes/Label.h"
#include "engine/platform/Files.h"
#include "support/DumpQuery.h"
#include "support/ProgramRun.h"

namespace {

using dumpq::Node;

struct Box {
    float x0, y0, x1, y1;
    bool inside(const Box& outer, float slack) const {
        return x0 >= outer.x0 - slack && x1 <= outer.x1 + slack && y0 >= outer.y0 - slack && y1 <= outer.y1 + slack;
    }
    bool overlaps(const Box& other) const {
        return std::min(x1, other.x1) - std::max(x0, other.x0) > 1 && std::min(y1, other.y1) - std::max(y0, other.y0) > 1;
    }
};

Box bboxOf(const Node& node) {
    const Node& b = node["bbox"];
    return {b[0].GetFloat(), b[1].GetFloat(), b[2].GetFloat(), b[3].GetFloat()};
}

// The opaque columns of a shipped picture in one of its rows (or its opaque rows in one of its
// columns, down from the top): the face of a button or a card, without the clear margin and
// the shadow around it. Empty when the picture cannot be read.
struct Face {
    int first = 0, last = -1, width = 0, height = 0;
};
// A shipped picture as RGBA pixels, loaded once; null when it cannot be read.
const SDL_Surface* pictureOf(const std::string& image) {
    using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;
    static std::map<std::string, Surface> loaded;
    auto it = loaded.find(image);
    if (it == loaded.end()) {
        SDL_Surface* picture = nullptr;
        for (const char* folder : {"/gfx/", "/ads1/", "/"}) {
            const std::string path = std::string(ZORBOLT_ASSET_DIR) + folder + image;
            if (std::filesystem::exists(path)) {
                SDL_Surface* raw = IMG_Load(path.c_str());
                picture = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
                SDL_FreeSurface(raw);
                break;
            }
        }
        it = loaded.emplace(image, Surface(picture, &SDL_FreeSurface)).first;
    }
    return it->second.get();
}

Face faceOf(const std::string& image, float rowFraction, bool alongColumn = false) {
    Face face;
    const SDL_Surface* p = pictureOf(image);
    if (!p) return face;
    face.width = p->w;
    face.height = p->h;
    const auto* pixels = static_cast<const Uint8*>(p->pixels);
    const int across = alongColumn ? p->w : p->h;
    const int line = std::clamp(static_cast<int>(rowFraction * across), 0, across - 1);
    const int length = alongColumn ? p->h : p->w;
    for (int i = 0; i < length; ++i) {
        const Uint8 alpha = alongColumn ? pixels[i * p->pitch + line * 4 + 3] : pixels[line * p->pitch + i * 4 + 3];
        if (alpha >= 200) {
            if (face.last < 0) face.first = i;
            face.last = i;
        }
    }
    return face;
}

bool isPicture(const Node& node) {
    const std::string type = dumpq::type(node);
    return type == "Sprite" || type == "MenuItemImage" || type == "NineSlice";
}

// A shown label: the ink of its lines (their boxes as the label lays them out, in scene units),
// its own box, and what was drawn under the middle of its ink.
struct Text {
    std::string text;
    Box ink;
    float widest = 0, boxWidth = 0;
    const Node* node = nullptr;
    const Node* holder = nullptr;
};

engine::TextHAlign hAlignOf(const Node& label) {
    const std::string a = dumpq::field(label, "hAlign");
    return a == "center" ? engine::TextHAlign::Center : a == "right" ? engine::TextHAlign::Right : engine::TextHAlign::Left;
}
engine::TextVAlign vAlignOf(const Node& label) {
    const std::string a = dumpq::field(label, "vAlign");
    return a == "center" ? engine::TextVAlign::Center : a == "bottom" ? engine::TextVAlign::Bottom : engine::TextVAlign::Top;
}

// The last shown picture before index in drawing order whose box holds (x, y) and passes keep.
const Node* pictureUnder(const std::vector<const Node*>& pictures, std::size_t index, float x, float y,
                         const std::function<bool(const Node&)>& keep) {
    for (std::size_t i = index; i-- > 0;)
        if (dumpq::contains(*pictures[i], x, y) && keep(*pictures[i])) return pictures[i];
    return nullptr;
}

std::vector<Text> textsOf(const Node& scene) {
    std::vector<Text> texts;
    std::vector<const Node*> pictures;  // shown pictures so far, in drawing order
    dumpq::visit(scene, [&](const Node& node, bool shown) {
        if (!shown) return;
        if (isPicture(node)) pictures.push_back(&node);
        if (dumpq::type(node) != "Label" || dumpq::text(node).empty()) return;
        const float w = node["w"].GetFloat(), h = node["h"].GetFloat();
        // The label again, in the same font, size, box and alignment, gives the lines the game drew.
        engine::Label* probe = engine::Label::create(dumpq::text(node), dumpq::field(node, "font"),
                                                     node["size"].GetFloat(), {w, h}, hAlignOf(node), vAlignOf(node));
        probe->setOneLine(node.HasMember("oneLine"));
        Text t{dumpq::text(node), {}, 0, w, &node, nullptr};
        const Box box = bboxOf(node);
        const float sx = (box.x1 - box.x0) / std::max(w, 1.0f), sy = (box.y1 - box.y0) / std::max(h, 1.0f);
        t.ink = {box.x1, box.y1, box.x0, box.y0};
        for (const engine::TextLine& line : probe->block().lines) {
            t.widest = std::max(t.widest, line.box.size.width);
            t.ink.x0 = std::min(t.ink.x0, box.x0 + line.box.minX() * sx);
            t.ink.x1 = std::max(t.ink.x1, box.x0 + line.box.maxX() * sx);
            t.ink.y0 = std::min(t.ink.y0, box.y0 + line.box.minY() * sy);
            t.ink.y1 = std::max(t.ink.y1, box.y0 + line.box.maxY() * sy);
        }
        if (probe->block().lines.empty()) return;
        t.holder = pictureUnder(pictures, pictures.size(), (t.ink.x0 + t.ink.x1) / 2, (t.ink.y0 + t.ink.y1) / 2,
                                [](const Node&) { return true; });
        texts.push_back(t);
    });
    return texts;
}

// The face of a shown picture in scene units: its opaque columns in the row at height y and its
// opaque rows in the column at x. False when the picture cannot be read or shows nothing there.
bool sceneFace(const Node& picture, float x, float y, Box& face) {
    const Box held = bboxOf(picture);
    const Face row = faceOf(dumpq::image(picture), (held.y1 - y) / (held.y1 - held.y0));
    const Face column = faceOf(dumpq::image(picture), (x - held.x0) / (held.x1 - held.x0), true);
    if (row.last < row.first || column.last < column.first || row.width == 0 || row.height == 0) return false;
    // A nine-slice picture keeps its edges unscaled however far it is stretched.
    const bool nine = dumpq::type(picture) == "NineSlice";
    const float kx = nine ? 1 : (held.x1 - held.x0) / row.width, ky = nine ? 1 : (held.y1 - held.y0) / row.height;
    face = {held.x0 + row.first * kx, held.y1 - (column.last + 1) * ky, held.x1 - (row.width - 1 - row.last) * kx,
            held.y1 - column.first * ky};
    return true;
}

double luminance(const Node& colour) {
    double channels[3];
    for (int i = 0; i < 3; ++i) {
        const double v = colour[i].GetDouble() / 255;
        channels[i] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2];
}

// How light a shipped picture is at a point of a node that shows it (0 black, 1 white).
double lightnessAt(const Node& picture, float x, float y) {
    const SDL_Surface* p = pictureOf(dumpq::image(picture));
    if (!p) return 0;
    const Box held = bboxOf(picture);
    const int px = std::clamp(static_cast<int>((x - held.x0) / (held.x1 - held.x0) * p->w), 0, p->w - 1);
    const int py = std::clamp(static_cast<int>((held.y1 - y) / (held.y1 - held.y0) * p->h), 0, p->h - 1);
    const auto* rgba = static_cast<const Uint8*>(p->pixels) + py * p->pitch + px * 4;
    rapidjson::Document colour(rapidjson::kArrayType);
    for (int i = 0; i < 3; ++i) colour.PushBack(rgba[i], colour.GetAllocator());
    return luminance(colour);
}

bool isStatusColour(const Node& colour) {
    const auto is = [&](int r, int g, int b) {
        return colour[0].GetInt() == r && colour[1].GetInt() == g && colour[2].GetInt() == b;
    };
    return is(255, 0, 0) || is(0, 255, 0);
}

// A text keeps this far inside its holder's face, past the face's ink outline.
constexpr float kOutline = 3;
constexpr float kPadding = 4;
// A button keeps this far inside a dialog panel's face (past its rim; at least on the rim
// elsewhere), and its face this far from the screen's sides.
constexpr float kPanelMargin = 16;
constexpr float kRimMargin = 4;
constexpr float kScreenMargin = 2;

struct Tour {
    const char* script;
    const char* options;
    std::vector<const char*> dumps;
    // The online screens: their status lines (green or red on light panels) are ringed, and
    // their buttons keep clear of the panels' rims (elsewhere a row may sit on a panel's rim).
    bool online = false;
};

class TextFitTest : public ::testing::TestWithParam<Tour> {
protected:
    void SetUp() override { engine::Files::instance().setAssetRoot(ZORBOLT_ASSET_DIR); }
    void TearDown() override { engine::AutoreleasePool::instance().drain(); }
};

TEST_P(TextFitTest, EveryTextFitsWhatHoldsIt) {
    const Tour& tour = GetParam();
    std::ifstream in(std::string(ZORBOLT_ASSET_DIR) + "/../docs/screenshots/scripts/" + tour.script);
    std::stringstream script;
    script << in.rdbuf();
    ASSERT_FALSE(script.str().empty()) << tour.script;
    ProgramRun run;
    ASSERT_EQ(run.run(script.str(), std::string("--bridge record ") + tour.options), 0) << run.read("stderr");
    for (const char* name : tour.dumps) {
        const rapidjson::Document dump = run.json(std::string(name) + ".json");
        ASSERT_TRUE(dump.IsObject() && dump.HasMember("scene")) << name;
        const std::vector<Text> texts = textsOf(dump["scene"]);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Text& t = texts[i];
            const std::string what = std::string(name) + ": \"" + t.text + "\"";
            // A word longer than its box cannot wrap and runs out of it.
            EXPECT_LE(t.widest, t.boxWidth + 1) << what << " is wider than its box";
            ASSERT_NE(t.holder, nullptr) << what << " lies on nothing";
            const std::string holder = dumpq::image(*t.holder);
            EXPECT_TRUE(t.ink.inside(bboxOf(*t.holder), 1)) << what << " runs out of " << holder;
            // Inside the face the picture shows behind the text, clear of its outline.
            Box face{};
            const float cx = (t.ink.x0 + t.ink.x1) / 2, cy = (t.ink.y0 + t.ink.y1) / 2;
            if (sceneFace(*t.holder, cx, cy, face)) {
                EXPECT_GE(t.ink.x0, face.x0 + kOutline + kPadding) << what << " crowds the left of " << holder;
                EXPECT_LE(t.ink.x1, face.x1 - kOutline - kPadding) << what << " crowds the right of " << holder;
                // A caption's lines (their font height holds the glyphs' own room) stay on its button.
                if (dumpq::type(*t.holder) == "MenuItemImage") {
                    EXPECT_GE(t.ink.y0, face.y0 + kOutline) << what << " runs off the bottom of " << holder;
                    EXPECT_LE(t.ink.y1, face.y1 - kOutline) << what << " runs off the top of " << holder;
                }
            }
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                if (texts[j].holder != t.holder) continue;
                EXPECT_FALSE(t.ink.overlaps(texts[j].ink)) << what << " covers \"" << texts[j].text << "\"";
            }
            // Green and red on a light panel read only with a dark ring around them.
            const Node& colour = (*t.node)["color"];
            if (tour.online && isStatusColour(colour) && lightnessAt(*t.holder, cx, cy) > 0.4) {
                ASSERT_TRUE(t.node->HasMember("outline")) << what << " has no ring";
                const double a = luminance(colour), b = luminance((*t.node)["outline"]);
                EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5) << what << ": its ring is too faint";
            }
        }

        // Every button lies inside the panel (or strip) drawn under it, with a margin.
        std::vector<const Node*> pictures;
        dumpq::visit(dump["scene"], [&](const Node& node, bool shown) {
            if (shown && isPicture(node)) pictures.push_back(&node);
        });
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const Node& button = *pictures[i];
            if (dumpq::type(button) != "MenuItemImage") continue;
            const Box b = bboxOf(button);
            const float cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
            Box face{};
            // A button as wide as the screen (the promotion's picture) is the screen itself.
            if (b.x1 - b.x0 >= 800 || !sceneFace(button, cx, cy, face)) continue;
            // What it sits on: a bigger picture with a face under the button's middle.
            const Node* under = pictureUnder(pictures, i, cx, cy, [&](const Node& p) {
                const Box pb = bboxOf(p);
                Box unused{};
                return pb.x1 - pb.x0 > b.x1 - b.x0 && pb.y1 - pb.y0 > b.y1 - b.y0 && sceneFace(p, cx, cy, unused);
            });
            const std::string what = std::string(name) + ": " + dumpq::image(button) + " at (" + std::to_string(cx) +
                                     ", " + std::to_string(cy) + ")";
            // However the screen lays it out, its face shows whole across the screen.
            EXPECT_TRUE(face.x0 >= kScreenMargin && face.x1 <= 800 - kScreenMargin) << what << " is cut by the screen's edge";
            if (under == nullptr) continue;
            const Box pb = bboxOf(*under);
            const bool dialogPanel =
                pb.x1 - pb.x0 >= 400 && pb.y1 - pb.y0 >= 400 && (pb.x1 - pb.x0 < 800 || pb.y1 - pb.y0 < 1280);
            if (!dialogPanel) continue;
            Box panel{};
            sceneFace(*under, cx, cy, panel);
            const float m = tour.online ? kPanelMargin : kRimMargin;
            EXPECT_TRUE(face.inside({panel.x0 + m, panel.y0 + m, panel.x1 - m, panel.y1 - m}, 0))
                << what << " on " << dumpq::image(*under) << ": face [" << face.x0 << ", " << face.y0 << ", " << face.x1
                << ", " << face.y1 << "] in panel [" << panel.x0 << ", " << panel.y0 << ", " << panel.x1 << ", "
                << panel.y1 << "]";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TextFitTest,
    ::testing::Values(Tour{"launch.txt", "--consent 1 --seed 5", {"cross-promotion"}},
                      Tour{"menus.txt", "--consent 0 --seed 5",
                           {"menu", "options", "options-locked", "help", "more-games", "game", "pause", "game-over"}},
                      Tour{"leaderboard.txt", "--consent 0 --seed 5",
                           {"leaderboard-submit", "leaderboard-today", "leaderboard-ahead", "login", "signup"}, true},
                      Tour{"recovery.txt", "--consent 0 --seed 5", {"forgot-password"}, true},
                      Tour{"profile.txt", "--consent 0 --seed 5", {"profile"}, true}),
    [](const ::testing::TestParamInfo<Tour>& info) {
        std::string name = info.param.script;
        return name.substr(0, name.find('.'));
    });

}  // namespace
