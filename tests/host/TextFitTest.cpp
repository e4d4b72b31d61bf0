// Every text fits what holds it, on every screen the docs/screenshots scripts visit with the
// shipped pictures: a label's lines, measured with the game's own fonts, lie inside the picture
// drawn under it, are no wider than the label's own box, and cover no other text on that picture.
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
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

// The opaque columns of a shipped picture in one of its rows: the face of a button or a card,
// without the clear margin and the shadow around it. Empty when the picture cannot be read.
struct Face {
    int first = 0, last = -1, width = 0, height = 0;
};
Face faceOf(const std::string& image, float rowFraction) {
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
    Face face;
    const SDL_Surface* p = it->second.get();
    if (!p) return face;
    face.width = p->w;
    face.height = p->h;
    const int row = std::clamp(static_cast<int>(rowFraction * p->h), 0, p->h - 1);
    const auto* pixels = static_cast<const Uint8*>(p->pixels) + row * p->pitch;
    for (int x = 0; x < p->w; ++x)
        if (pixels[x * 4 + 3] >= 200) {
            if (face.last < 0) face.first = x;
            face.last = x;
        }
    return face;
}

bool isPicture(const Node& node) {
    const std::string type = dumpq::type(node);
    return type == "Sprite" || type == "MenuItemImage" || type == "NineSlice";
}

// A shown label, with the ink of its lines centred on it and what was drawn under its centre.
struct Text {
    std::string text;
    Box ink;
    float widest = 0, boxWidth = 0;
    const Node* holder = nullptr;
    // Lines in a box wider than themselves sit where the box's alignment puts them, which the
    // dump does not say; only a box's own width and its holder can be checked then.
    bool boxed() const { return widest + 1 < boxWidth; }
};

std::vector<Text> textsOf(const Node& scene) {
    std::vector<Text> texts;
    std::vector<const Node*> pictures;  // shown pictures so far, in drawing order
    dumpq::visit(scene, [&](const Node& node, bool shown) {
        if (!shown) return;
        if (isPicture(node)) pictures.push_back(&node);
        if (dumpq::type(node) != "Label" || dumpq::text(node).empty()) return;
        const float w = node["w"].GetFloat(), h = node["h"].GetFloat();
        // The label again, in the same font, size and box, gives the lines the game drew.
        engine::Label* probe =
            engine::Label::create(dumpq::text(node), dumpq::field(node, "font"), node["size"].GetFloat(), {w, h});
        Text t{dumpq::text(node), {}, 0, w, nullptr};
        float height = 0;
        for (const engine::TextLine& line : probe->block().lines) {
            t.widest = std::max(t.widest, line.box.size.width);
            height += line.box.size.height;
        }
        const Box box = bboxOf(node);
        const float sx = (box.x1 - box.x0) / std::max(w, 1.0f), sy = (box.y1 - box.y0) / std::max(h, 1.0f);
        const float cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
        t.ink = {cx - t.widest * sx / 2, cy - height * sy / 2, cx + t.widest * sx / 2, cy + height * sy / 2};
        for (auto it = pictures.rbegin(); it != pictures.rend() && !t.holder; ++it)
            if (dumpq::contains(**it, cx, cy)) t.holder = *it;
        texts.push_back(t);
    });
    return texts;
}

struct Tour {
    const char* script;
    const char* options;
    std::vector<const char*> dumps;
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
            // A word longer than its box cannot wrap and runs out of it.
            EXPECT_LE(t.widest, t.boxWidth + 1) << name << ": \"" << t.text << "\" is wider than its box";
            ASSERT_NE(t.holder, nullptr) << name << ": \"" << t.text << "\" lies on nothing";
            const Box held = bboxOf(*t.holder);
            EXPECT_TRUE(t.ink.inside(held, 1)) << name << ": \"" << t.text << "\" runs out of " << dumpq::image(*t.holder);
            // Inside the face the picture shows in the text's row, clear of its outline.
            const float cy = (t.ink.y0 + t.ink.y1) / 2;
            const Face face = faceOf(dumpq::image(*t.holder), (held.y1 - cy) / (held.y1 - held.y0));
            if (face.last >= face.first && face.width > 0) {
                // A nine-slice picture keeps its edges unscaled however far it is stretched.
                const float k = dumpq::type(*t.holder) == "NineSlice" ? 1 : (held.x1 - held.x0) / face.width;
                const float outline = 3;
                EXPECT_GE(t.ink.x0, held.x0 + (face.first + outline) * k)
                    << name << ": \"" << t.text << "\" pokes out of the left of " << dumpq::image(*t.holder);
                EXPECT_LE(t.ink.x1, held.x1 - (face.width - 1 - face.last + outline) * k)
                    << name << ": \"" << t.text << "\" pokes out of the right of " << dumpq::image(*t.holder);
            }
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                if (t.boxed() || texts[j].boxed() || texts[j].holder != t.holder) continue;
                EXPECT_FALSE(t.ink.overlaps(texts[j].ink))
                    << name << ": \"" << t.text << "\" covers \"" << texts[j].text << "\"";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TextFitTest,
    ::testing::Values(Tour{"launch.txt", "--consent 1 --seed 5", {"cross-promotion"}},
                      Tour{"menus.txt", "--consent 0 --seed 5",
                           {"menu", "options", "options-locked", "help", "more-games", "game", "pause", "game-over"}},
                      Tour{"leaderboard.txt", "--consent 0 --seed 5",
                           {"leaderboard-submit", "leaderboard-today", "login", "signup"}},
                      Tour{"recovery.txt", "--consent 0 --seed 5", {"forgot-password"}},
                      Tour{"profile.txt", "--consent 0 --seed 5", {"profile"}}),
    [](const ::testing::TestParamInfo<Tour>& info) {
        std::string name = info.param.script;
        return name.substr(0, name.find('.'));
    });

}  // namespace
