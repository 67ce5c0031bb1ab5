#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/render/Texture.h"

using namespace engine;

TEST(Texture, DecodesWithoutGlBottomRowFirstAndRejectsJunk) {
    Image img(3, 2, Color32(0, 0, 255));
    img.SetPixel(0, 1, Color32(255, 0, 0));  // top-left
    std::vector<uint8_t> png = img.EncodePng();
    ASSERT_GT(png.size(), 8u);

    auto t = Texture::FromEncodedBytes(png, "probe");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 3);
    EXPECT_EQ(t->height(), 2);
    EXPECT_EQ(t->GetPixel(0, 1), Color32(255, 0, 0));
    EXPECT_EQ(t->GetPixel(0, 0), Color32(0, 0, 255));
    // Bilinear lookups use texture coordinates: (0, 1) is the top-left corner.
    Color c = t->GetPixelBilinear(1.0f / 6.0f, 0.75f);  // the centre of that texel
    EXPECT_GT(c.r, 0.9f);

    LogCapture log;
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(Texture::FromEncodedBytes(junk, "junk.png"), nullptr);
    EXPECT_TRUE(log.ContainsError("junk.png"));
    EXPECT_EQ(Texture::Load("textures/does-not-exist.png"), nullptr);
    EXPECT_TRUE(log.ContainsError("does-not-exist.png"));
}

TEST(Texture, LoadSharesOneDecodeAndReadsTheFixture) {
    auto a = Texture::Load("textures/render_check_globe.png");
    ASSERT_TRUE(a);
    EXPECT_EQ(Texture::Load("textures/render_check_globe.png"), a);
    EXPECT_EQ(a->width(), 256);
    // Longitude 0 (the middle column) is red in the north (top rows), half red in the south.
    EXPECT_EQ(a->GetPixel(128, 100), Color32(255, 0, 0));
    EXPECT_EQ(a->GetPixel(128, 20), Color32(127, 0, 0));
    // Pixels dropped after an upload come back from the file for a new context.
    a->DropPixelsAfterUpload();
    EXPECT_FALSE(a->hasPixels());
    EXPECT_TRUE(a->ReloadPixels());
    EXPECT_EQ(a->GetPixel(128, 100), Color32(255, 0, 0));
}

TEST(Texture, DeferredDecodeKnowsItsSizeAtOnceAndItsPixelsWhenFirstRead) {
    Image img(4, 2, Color32(0, 255, 0));
    img.SetPixel(3, 1, Color32(255, 255, 0));  // top-right
    std::vector<uint8_t> png = img.EncodePng();

    auto t = Texture::FromEncodedBytesDeferred(png, "deferred");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 4) << "the size comes from the header, before any decode";
    EXPECT_EQ(t->height(), 2);
    EXPECT_EQ(t->GetPixel(3, 1), Color32(255, 255, 0));
    EXPECT_EQ(t->GetPixel(0, 0), Color32(0, 255, 0));
    t->DropPixelsAfterUpload();
    EXPECT_TRUE(t->ReloadPixels()) << "the kept bytes rebuild the picture for a new context";
    EXPECT_EQ(t->GetPixel(3, 1), Color32(255, 255, 0));

    LogCapture log;
    EXPECT_EQ(Texture::FromEncodedBytesDeferred({1, 2, 3, 4, 5}, "junk-deferred.png"), nullptr)
        << "a header that is no picture is refused at once";
    EXPECT_TRUE(log.ContainsError("junk-deferred.png"));
}
