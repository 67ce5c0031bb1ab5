/*
 * Parses small JSON atlases against blank textures and checks the sprites that come out, the
 * errors for malformed text, and lookup by atlas and sprite name through a shared registry.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/Sprite.h"

using namespace engine;

TEST(SpriteAtlas, ParsesNamedRectsCountedFromTheTop) {
    auto tex = std::make_shared<Texture>(64, 32);
    std::string err;
    auto atlas = SpriteAtlas::Parse(R"({"pixelsPerUnit": 32, "sprites": [
        {"name": "开@2x", "rect": [0, 0, 16, 8], "pivot": [0, 1]},
        {"name": "b", "rect": [16, 8, 48, 24], "border": [1, 2, 3, 4]}]})",
                                    tex, err);
    ASSERT_TRUE(atlas) << err;
    EXPECT_EQ(atlas->spriteCount(), 2);
    auto a = atlas->GetSprite("开@2x");
    ASSERT_TRUE(a);
    // The top-left 16x8 of a 32-high picture starts 24 rows up from the bottom.
    EXPECT_EQ(a->rect, Rect(0, 24, 16, 8));
    EXPECT_EQ(a->pivot, Vector2(0, 1));
    EXPECT_FLOAT_EQ(a->pixelsPerUnit, 32.0f);
    // The rect divided by the 64x32 texture: 24/32 = 0.75 up, 16/64 = 0.25 wide, 8/32 = 0.25 high.
    EXPECT_EQ(a->uvRect(), Rect(0, 0.75f, 0.25f, 0.25f));
    // Pixels over pixelsPerUnit: 16/32 by 8/32 units.
    EXPECT_EQ(a->size(), Vector2(0.5f, 0.25f));
    auto b = atlas->GetSprite("b");
    ASSERT_TRUE(b);
    // Flipped the same way: 32 - 8 - 24 = 0, so this sprite touches the bottom row.
    EXPECT_EQ(b->rect, Rect(16, 0, 48, 24));
    EXPECT_EQ(b->border, Vector4(1, 2, 3, 4));
    EXPECT_EQ(atlas->GetSprite("missing"), nullptr);
}

TEST(SpriteAtlas, RejectsMalformedFiles) {
    auto tex = std::make_shared<Texture>(64, 32);
    // In the second entry 60 + 8 = 68 passes the width of 64.
    const char* bad[] = {
        R"({"sprites": [{"rect": [0, 0, 4, 4]}]})",                // no name
        R"({"sprites": [{"name": "a", "rect": [60, 0, 8, 8]}]})",  // outside the picture
        R"({"sprites": [{"name": "a", "rect": [0, 0, 0, 8]}]})",   // empty
        R"({"sprites": [{"name": "a", "rect": [0, 0, 8]}]})",      // short rect
        R"({"pixelsPerUnit": 0, "sprites": []})",
        R"({"sprites": {}})",
        R"({"sprites": [)",
    };
    for (const char* json : bad) {
        // Fresh for each case, so a message from an earlier one cannot satisfy the check.
        std::string err;
        EXPECT_EQ(SpriteAtlas::Parse(json, tex, err), nullptr) << json;
        EXPECT_FALSE(err.empty()) << json;
    }
}

TEST(SpriteAtlas, ResolvesReferencesThroughTheRegistryAndLogsMisses) {
    auto tex = std::make_shared<Texture>(8, 8);
    std::string err;
    auto atlas = SpriteAtlas::Parse(R"({"sprites": [{"name": "dot", "rect": [0, 0, 8, 8]}]})", tex, err);
    ASSERT_TRUE(atlas);
    SpriteAtlas::Register("saTest", atlas);
    LogCapture log;
    // Resolve must return the very sprite object the atlas holds, not an equal copy.
    EXPECT_EQ(SpriteAtlas::Resolve({"saTest", "dot"}), atlas->GetSprite("dot"));
    EXPECT_EQ(SpriteAtlas::Resolve({"saTest", "nope"}), nullptr);
    EXPECT_TRUE(log.ContainsError("nope"));
    EXPECT_EQ(SpriteAtlas::Resolve({"saNowhere", "dot"}), nullptr);
    EXPECT_TRUE(log.ContainsError("saNowhere"));
    // The registry outlives this test, so the name is taken out again.
    SpriteAtlas::Unregister("saTest");
}
