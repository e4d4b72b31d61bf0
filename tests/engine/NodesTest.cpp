// Sprites, nine-slice pictures and the texture cache: sizes read from picture files, what
// they ask the renderer to draw, missing pictures, and dropping unused textures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/nodes/NineSlice.h"
#include "engine/nodes/Sprite.h"
#include "engine/platform/Files.h"
#include "engine/platform/Journal.h"
#include "engine/platform/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "support/FixtureAssets.h"

using namespace engine;

namespace {

// Keeps every draw call, with the vertices already in world space.
class RecordingRenderer : public Renderer {
public:
    // One record for each drawTriangles call. Entries of world and uv at the same position belong
    // to the same vertex, and indices refers to those positions.
    struct Triangles {
        std::string file;
        std::vector<Vec2> world;
        std::vector<Vec2> uv;
        std::vector<int> indices;
        Color3 color;
        float opacity;
    };
    std::vector<Triangles> triangles;
    // Holds pointers, not copies, so an entry is good only as long as the drawn block lives.
    std::vector<const TextBlock*> texts;

    void drawTriangles(Texture& texture, std::span<const Vertex> vertices, std::span<const int> indices,
                       const Affine& nodeToWorld, Color3 color, float opacity) override {
        // The spans only view the caller's data, so everything is copied to stay readable after
        // the draw has returned.
        Triangles t{texture.file(), {}, {}, {indices.begin(), indices.end()}, color, opacity};
        for (const Vertex& v : vertices) {
            t.world.push_back(nodeToWorld.apply(v.position));
            t.uv.push_back(v.uv);
        }
        triangles.push_back(std::move(t));
    }
    void drawText(const TextBlock& block, const Affine&, Color3, float) override { texts.push_back(&block); }
};

class NodesTest : public FixtureAssetsTest {
protected:
    // Counts lines, not occurrences: a line that holds the text twice still adds 1.
    static int journalLinesMentioning(const std::string& text) {
        int n = 0;
        for (const std::string& line : Journal::instance().lines()) n += line.find(text) != std::string::npos;
        return n;
    }
    // Starts from the identity transform and full opacity, so what is recorded comes from the
    // node's own position, anchor and opacity.
    static void draw(Node* node, RecordingRenderer& renderer) { node->visit(renderer, Affine{}, 1.0f); }
};

TEST_F(NodesTest, SpriteTakesThePictureSizeAndFollowsANewPicture) {
    RefPtr<Sprite> sprite(Sprite::create("red_10x20.png"));
    EXPECT_EQ(sprite->contentSize(), Size(10, 20));
    EXPECT_EQ(sprite->anchorPoint(), Vec2(0.5f, 0.5f));
    sprite->setImage("blue_30x12.png");
    EXPECT_EQ(sprite->contentSize(), Size(30, 12));
    EXPECT_EQ(sprite->image(), "blue_30x12.png");
    Node::Fields fields;
    sprite->kindFields(fields);
    // The expected value contains the quotation marks themselves: the field's text is the name
    // already quoted.
    EXPECT_EQ(fields, (Node::Fields{{"image", "\"blue_30x12.png\""}}));
}

TEST_F(NodesTest, SpriteDrawsOneQuadOverItsBoxMirroredWhenFlipped) {
    RefPtr<Sprite> sprite(Sprite::create("red_10x20.png"));
    // With the anchor in the centre, the 10 by 20 box covers x from 95 to 105 and y from 190 to
    // 210.
    sprite->setPosition(100, 200);
    sprite->setColor(kRed);
    sprite->setOpacity(128);
    RecordingRenderer plain;
    draw(sprite.get(), plain);
    ASSERT_EQ(plain.triangles.size(), 1u);
    const auto& quad = plain.triangles[0];
    EXPECT_EQ(quad.file, "red_10x20.png");
    // Two triangles of three indices each.
    EXPECT_EQ(quad.indices.size(), 6u);
    EXPECT_EQ(quad.world[0], Vec2(95, 190));   // node (0, 0): bottom-left of the box…
    EXPECT_EQ(quad.uv[0], Vec2(0, 1));         // …is the picture's bottom-left
    EXPECT_EQ(quad.world[3], Vec2(105, 210));
    EXPECT_EQ(quad.color, kRed);
    // The node's opacity runs from 0 to 255 and the renderer gets a fraction, here about 0.502.
    EXPECT_NEAR(quad.opacity, 128 / 255.0f, 1e-6);

    sprite->setFlippedX(true);
    // A recorder keeps adding to its list, so a fresh one is needed for triangles[0] to be the
    // flipped quad.
    RecordingRenderer flipped;
    draw(sprite.get(), flipped);
    EXPECT_EQ(flipped.triangles[0].world[0], Vec2(105, 190));  // the picture's left edge now on the right
    EXPECT_EQ(flipped.triangles[0].world[3], Vec2(95, 210));
}

TEST_F(NodesTest, MissingOrBrokenPictureIsLoggedOnceAndDrawsNothing) {
    // Each name is asked for twice, so that the single journal line expected below shows the
    // second failure staying silent.
    for (const std::string name : {"nowhere.png", "broken.png"}) {
        RefPtr<Sprite> first(Sprite::create(name));
        RefPtr<Sprite> second(Sprite::create(name));
        // A bad picture still gives a sprite. It has no size but keeps the name it was asked for.
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->contentSize(), Size(0, 0));
        EXPECT_EQ(first->image(), name);
        RecordingRenderer renderer;
        draw(first.get(), renderer);
        EXPECT_TRUE(renderer.triangles.empty());
        EXPECT_EQ(journalLinesMentioning(name), 1) << name;
    }
}

TEST_F(NodesTest, PictureThatTurnsUpLaterIsFound) {
    RefPtr<Sprite> early(Sprite::create("fixtures/red_10x20.png"));
    EXPECT_EQ(early->contentSize(), Size(0, 0));
    // The same name is looked up under another root, where it exists. The failure before must
    // therefore not be remembered as the final answer for that name.
    Files::instance().setAssetRoot(ZORBOLT_TEST_DIR "/engine");
    RefPtr<Sprite> later(Sprite::create("fixtures/red_10x20.png"));
    EXPECT_EQ(later->contentSize(), Size(10, 20));
}

TEST_F(NodesTest, TextureCacheSharesPicturesAndDropsTheUnusedOnes) {
    TextureCache& cache = TextureCache::instance();
    cache.removeUnusedTextures();
    // The cache is a shared instance that may hold pictures from elsewhere, so the counts below
    // are relative to this one.
    const std::size_t before = cache.textureCount();
    RefPtr<Sprite> kept(Sprite::create("red_10x20.png"));
    {
        RefPtr<Sprite> a(Sprite::create("blue_30x12.png"));
        RefPtr<Sprite> b(Sprite::create("blue_30x12.png"));
        EXPECT_EQ(a->texture(), b->texture());
        // Three sprites but two pictures: the red one, and the blue one that a and b share.
        EXPECT_EQ(cache.textureCount(), before + 2);
        // Drops what the pool still holds, so that from here on only the sprites held by kept, a
        // and b can keep a texture in use.
        AutoreleasePool::instance().drain();
        cache.removeUnusedTextures();
        EXPECT_EQ(cache.textureCount(), before + 2);  // both still shown
    }
    AutoreleasePool::instance().drain();
    cache.removeUnusedTextures();
    // The blue picture lost its last users at the end of the block, while kept still shows the red
    // one.
    EXPECT_EQ(cache.textureCount(), before + 1);
    EXPECT_EQ(cache.find("blue_30x12.png"), nullptr);
    EXPECT_NE(cache.find("red_10x20.png"), nullptr);
}

TEST_F(NodesTest, BackendDataGoesWithItsTexture) {
    // Counts its own living instances through a reference, so the counter has to outlive every
    // handle.
    struct Handle : Texture::BackendData {
        explicit Handle(int& live) : live(live) { ++live; }
        ~Handle() override { --live; }
        int& live;
    };
    int live = 0;
    {
        RefPtr<Sprite> sprite(Sprite::create("red_10x20.png"));
        sprite->texture()->setBackendData(std::make_unique<Handle>(live));
        TextureCache::instance().dropBackendData();
        // The handle is destroyed although the sprite still uses the texture. The texture itself
        // remains and takes new data on the next line.
        EXPECT_EQ(live, 0);
        sprite->texture()->setBackendData(std::make_unique<Handle>(live));
    }
    AutoreleasePool::instance().drain();
    // This time the data is not dropped directly: it must go because its texture, no longer used
    // by the sprite, leaves the cache.
    TextureCache::instance().removeUnusedTextures();
    EXPECT_EQ(live, 0);
}

TEST_F(NodesTest, NineSliceKeepsCornersAndStretchesTheRest) {
    RefPtr<NineSlice> box(NineSlice::create("frame_30x30.png"));
    EXPECT_EQ(box->preferredSize(), Size(30, 30));
    EXPECT_EQ(box->capInsets().size, Size(10, 10));  // the middle third
    // The xs and ys are the four grid lines expected in each direction. At 90 wide the corners
    // keep their 10 and the middle stretches from 10 to 80. At 10 wide the two corners need 20, so
    // each gets 5 and the middle shrinks to nothing, while the height of 40 still has room for
    // full corners.
    const struct {
        Size size;
        std::vector<float> xs, ys;
    } cases[] = {
        {{90, 60}, {0, 10, 80, 90}, {0, 10, 50, 60}},
        {{10, 40}, {0, 5, 5, 10}, {0, 10, 30, 40}},  // too narrow: corners share the width
    };
    for (const auto& c : cases) {
        box->setPreferredSize(c.size);
        // Puts the box's corner at the origin, so world coordinates equal the grid lines in the
        // table.
        box->setAnchorPoint({0, 0});
        RecordingRenderer renderer;
        draw(box.get(), renderer);
        ASSERT_EQ(renderer.triangles.size(), 1u);
        const auto& t = renderer.triangles[0];
        // Four lines each way cross at 16 vertices. They bound 9 cells of two triangles, 54
        // indices in all, even when the middle column has no width.
        ASSERT_EQ(t.world.size(), 16u);
        EXPECT_EQ(t.indices.size(), 54u);
        for (int i = 0; i < 4; ++i) {
            // Vertices run row by row from the bottom left: i walks along the bottom row and i * 4
            // up the left column.
            EXPECT_FLOAT_EQ(t.world[i].x, c.xs[i]);
            EXPECT_FLOAT_EQ(t.world[i * 4].y, c.ys[i]);
        }
        EXPECT_EQ(t.uv[0], Vec2(0, 1));
        // Vertex 5 is the inner corner of the bottom-left piece, 10 of 30 pixels in from each
        // side. As v runs downwards, that is 1 - 1/3 = 2/3. The picture coordinates stay the same
        // for both sizes, so squeezed corners show their whole part of the picture.
        EXPECT_NEAR(t.uv[5].x, 1 / 3.0f, 1e-6);
        EXPECT_NEAR(t.uv[5].y, 2 / 3.0f, 1e-6);
        EXPECT_EQ(t.uv[15], Vec2(1, 0));
    }
}

TEST_F(NodesTest, NineSliceCapInsetsAreKeptInsideThePicture) {
    // The rectangle is cut to the 30 by 30 picture: x from 20 to 60 ends at 30, leaving a width of
    // 10, and y from -5 to 5 starts at 0, leaving a height of 5.
    RefPtr<NineSlice> box(NineSlice::create("frame_30x30.png", Rect(20, -5, 40, 10)));
    EXPECT_EQ(box->capInsets().origin, Vec2(20, 0));
    EXPECT_EQ(box->capInsets().size, Size(10, 5));
    // Without a picture there is nothing to slice, and drawing must pass no triangles on.
    RefPtr<NineSlice> missing(NineSlice::create("nowhere.png"));
    RecordingRenderer renderer;
    draw(missing.get(), renderer);
    EXPECT_TRUE(renderer.triangles.empty());
}

}  // namespace
