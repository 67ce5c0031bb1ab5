#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/render/Texture.h"

using namespace engine;

TEST(Texture, DecodesWithoutGlBottomRowFirstAndRejectsJunk) {
    Image img(3, 2, Color32(0, 0, 255));
    // The one red texel sits in a corner, so a decode that kept the file's top-down row order
    // would put it at (0, 0) and fail both pixel checks below.
    img.SetPixel(0, 1, Color32(255, 0, 0));  // top-left
    std::vector<uint8_t> png = img.EncodePng();
    // A PNG starts with an 8-byte signature, so a longer result means that something follows it.
    ASSERT_GT(png.size(), 8u);

    auto t = Texture::FromEncodedBytes(png, "probe");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 3);
    EXPECT_EQ(t->height(), 2);
    EXPECT_EQ(t->GetPixel(0, 1), Color32(255, 0, 0));
    EXPECT_EQ(t->GetPixel(0, 0), Color32(0, 0, 255));
    // Bilinear lookups use texture coordinates: (0, 1) is the top-left corner.
    Color c = t->GetPixelBilinear(1.0f / 6.0f, 0.75f);  // the centre of that texel
    // The lookup is at (0 + 0.5) / 3 and (1 + 0.5) / 2, where the blue neighbours have no weight,
    // so red stays close to 1.
    EXPECT_GT(c.r, 0.9f);

    LogCapture log;
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    // A failed load gives null, not an empty texture, and the error carries the label given with
    // the bytes or, for Load, the path.
    EXPECT_EQ(Texture::FromEncodedBytes(junk, "junk.png"), nullptr);
    EXPECT_TRUE(log.ContainsError("junk.png"));
    EXPECT_EQ(Texture::Load("textures/does-not-exist.png"), nullptr);
    EXPECT_TRUE(log.ContainsError("does-not-exist.png"));
}

TEST(Texture, LoadSharesOneDecodeAndReadsTheFixture) {
    auto a = Texture::Load("textures/render_check_globe.png");
    ASSERT_TRUE(a);
    // This compares the two handles, not their pixels: while a is still held, a second Load must
    // return the very same texture.
    EXPECT_EQ(Texture::Load("textures/render_check_globe.png"), a);
    EXPECT_EQ(a->width(), 256);
    // Longitude 0 (the middle column) is red in the north (top rows), half red in the south.
    EXPECT_EQ(a->GetPixel(128, 100), Color32(255, 0, 0));
    EXPECT_EQ(a->GetPixel(128, 20), Color32(127, 0, 0));
    // Pixels dropped after an upload come back from the file for a new context.
    a->DropPixelsAfterUpload();
    // No upload takes place in this test; the call alone releases the pixels, and ReloadPixels has
    // to fill them before they are read again.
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
    EXPECT_TRUE(t->mipLevels().empty()) << "read on the spot, the picture comes without its chain";
    t->DropPixelsAfterUpload();
    EXPECT_TRUE(t->ReloadPixels()) << "the kept bytes rebuild the picture for a new context";
    EXPECT_EQ(t->GetPixel(3, 1), Color32(255, 255, 0));

    // Asked to decode in the background before it is drawn, a deferred picture comes from the
    // workers with its mipmap chain, so its upload neither decodes nor builds levels itself.
    auto soon = Texture::FromEncodedBytesDeferred(png, "soon");
    ASSERT_TRUE(soon);
    soon->DecodeInBackground();
    soon->DecodeInBackground();  // once is what it takes; again changes nothing
    ASSERT_EQ(soon->mipLevels().size(), 2u) << "2x1, then 1x1";
    EXPECT_EQ(soon->GetPixel(3, 1), Color32(255, 255, 0));
    soon->DecodeInBackground();  // decoded already: nothing to start
    EXPECT_EQ(soon->GetPixel(0, 0), Color32(0, 255, 0));

    LogCapture log;
    EXPECT_EQ(Texture::FromEncodedBytesDeferred({1, 2, 3, 4, 5}, "junk-deferred.png"), nullptr)
        << "a header that is no picture is refused at once";
    EXPECT_TRUE(log.ContainsError("junk-deferred.png"));
}

TEST(Texture, AsyncDecodeBringsThePictureAndItsMipChainFromTheWorkers) {
    // Left half red, right half blue, top row brighter: each level is the box average above.
    Image img(4, 2, Color32(200, 0, 0));
    for (int x = 2; x < 4; ++x)
        for (int y = 0; y < 2; ++y) img.SetPixel(x, y, Color32(0, 0, 200, 100));
    // With this texel the left 2 x 2 block averages (200 + 200 + 200 + 204) / 4 = 201, a value
    // that no single texel has, so picking one texel instead of averaging would show.
    img.SetPixel(0, 1, Color32(204, 0, 0));
    std::vector<uint8_t> png = img.EncodePng();

    auto t = Texture::FromEncodedBytesAsync(png, "async");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->width(), 4);
    EXPECT_EQ(t->GetPixel(3, 1), Color32(0, 0, 200, 100));
    const auto& levels = t->mipLevels();
    ASSERT_EQ(levels.size(), 2u) << "2x1, then 1x1";
    ASSERT_EQ(levels[0].size(), 2u * 4u);
    EXPECT_EQ(std::vector<uint8_t>(levels[0].begin(), levels[0].begin() + 4), (std::vector<uint8_t>{201, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(levels[0].begin() + 4, levels[0].end()), (std::vector<uint8_t>{0, 0, 200, 100}));
    // The last level averages 201 and 0 to 100.5, stored as 101, and alpha 255 and 100 to 177.5,
    // stored as 178, so halves round up. Colour is not weighted by alpha: that would give a red
    // near 144.
    EXPECT_EQ(levels[1], (std::vector<uint8_t>{101, 0, 100, 178}));
    t->DropPixelsAfterUpload();
    EXPECT_TRUE(t->mipLevels().empty()) << "the chain goes with the upload";
    EXPECT_TRUE(t->ReloadPixels());
    EXPECT_EQ(t->GetPixel(0, 1), Color32(204, 0, 0));

    // A good header over a body that does not decode fails on the worker, and says so once.
    std::vector<uint8_t> cut(png.begin(), png.begin() + std::ptrdiff_t(png.size() / 2));
    // The PNG header is at the start, so half the bytes still yield a size and a texture object.
    // The failure only shows once the pixels are asked for.
    LogCapture log;
    auto broken = Texture::FromEncodedBytesAsync(cut, "cut.png");
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->ReloadPixels());
    // After the failed decode a pixel still reads, as opaque black.
    EXPECT_EQ(broken->GetPixel(0, 0), Color32(0, 0, 0, 255));
    EXPECT_TRUE(log.ContainsError("cut.png"));
}

// Large pictures posted together decode within the workers' budget of bytes held at their
// height (the start's pictures would otherwise stack their decoders' buffers), each one
// still decodes, and one larger than the whole budget runs by itself rather than never.
TEST(Texture, LargeDecodesShareABudgetAndEachStillDecodes) {
    // Busy pictures, so that a decode takes long enough for the workers to overlap.
    auto picture = [](int w, int h, uint8_t tag) {
        Image img(w, h);
        for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = uint8_t((i * 2654435761u) >> 13);
        img.SetPixel(0, 0, Color32(tag, 1, 2, 3));
        return img.EncodePng();
    };
    Texture::BudgetLargeDecodes(true);
    const size_t budget = Texture::DecodeLoadSoFar().budget;
    ASSERT_GT(budget, 0u);
    // Each one holds half the budget at its height: at most two can run together.
    const int side = int(std::sqrt(double(budget) / 4.0 / 2.0 / 2.0));
    // Encoded first, then posted all at once.
    std::vector<std::vector<uint8_t>> encoded;
    for (uint8_t i = 0; i < 6; ++i) encoded.push_back(picture(side, side, i));
    std::vector<std::shared_ptr<Texture>> textures;
    for (auto& png : encoded) textures.push_back(Texture::FromEncodedBytesAsync(std::move(png), "large"));
    for (uint8_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(textures[i]);
        EXPECT_EQ(textures[i]->GetPixel(0, 0), Color32(i, 1, 2, 3));
    }
    Texture::DecodeLoad load = Texture::DecodeLoadSoFar();
    EXPECT_EQ(load.large, 6);
    EXPECT_GE(load.peak, size_t(side) * size_t(side) * 8);
    EXPECT_LE(load.peak, budget) << "large decodes ran together beyond the budget";

    // Over the budget by itself, with a small picture behind it: both come.
    std::vector<uint8_t> hugePng = picture(2 * side, 2 * side, 7), smallPng = picture(8, 8, 8);
    auto huge = Texture::FromEncodedBytesAsync(std::move(hugePng), "huge");
    auto small = Texture::FromEncodedBytesAsync(std::move(smallPng), "small");
    ASSERT_TRUE(huge && small);
    EXPECT_EQ(small->GetPixel(0, 0), Color32(8, 1, 2, 3));
    EXPECT_EQ(huge->GetPixel(0, 0), Color32(7, 1, 2, 3));
    load = Texture::DecodeLoadSoFar();
    EXPECT_EQ(load.large, 7);
    EXPECT_EQ(load.peak, size_t(2 * side) * size_t(2 * side) * 8);
}

TEST(Texture, MipChainsEndAtOnePixelWhateverTheShape) {
    struct Case {
        int w, h;
        // Expected width and height of each level below the base, largest first. The base itself
        // is not part of the chain, so 1 x 1 expects none. Sides halve rounding down but stop at
        // 1: 5 x 3 gives 2 x 1, then 1 x 1.
        std::vector<std::pair<int, int>> levels;
    };
    const Case cases[] = {
        {1, 1, {}},
        {2, 2, {{1, 1}}},
        {5, 3, {{2, 1}, {1, 1}}},
        {8, 1, {{4, 1}, {2, 1}, {1, 1}}},
        {1, 4, {{1, 2}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // All four channels hold 90, so a wrong divisor or a sample from outside the picture would
        // most likely change some byte.
        std::vector<uint8_t> grey(size_t(c.w) * size_t(c.h) * 4, 90);
        auto chain = BuildMipChain(grey.data(), c.w, c.h);
        ASSERT_EQ(chain.size(), c.levels.size());
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(chain[i].size(), size_t(c.levels[i].first) * size_t(c.levels[i].second) * 4);
            EXPECT_EQ(std::count(chain[i].begin(), chain[i].end(), uint8_t(90)), std::ptrdiff_t(chain[i].size()))
                << "a flat picture stays flat, odd edges included";
        }
    }
}

// 5-6-5 words are averaged as colours, not byte by byte: red beside blue makes purple (bytewise
// averaging of the words would make green and garbage).
TEST(Texture, Rgb565ChainsAverageColours) {
    const uint16_t red = 0xF800, blue = 0x001F;
    const uint16_t words[4] = {red, blue, blue, red};
    auto chain = BuildMipChainRgb565(reinterpret_cast<const uint8_t*>(words), 2, 2);
    ASSERT_EQ(chain.size(), 1u);
    ASSERT_EQ(chain[0].size(), 2u);
    uint16_t v;
    std::memcpy(&v, chain[0].data(), 2);
    EXPECT_NEAR(v >> 11, 16, 1);
    EXPECT_EQ((v >> 5) & 63, 0);
    EXPECT_NEAR(v & 31, 16, 1);
    EXPECT_EQ(BuildMipChainRgb565(reinterpret_cast<const uint8_t*>(words), 1, 1).size(), 0u);
}

TEST(Texture, GreyAndOpaquePicturesKeepFewerBytesAPixelAndReadTheSame) {
    struct Case {
        int channels;
        TextureFormat format;
        std::vector<uint8_t> topLeft;
        Color32 reads;
        int tolerance;  // 5-6-5 keeps red and blue in steps of 8, green in steps of 4
    };
    const Case cases[] = {
        {1, TextureFormat::Gray8, {77}, Color32(77, 77, 77, 255), 0},
        {3, TextureFormat::RGB565, {10, 20, 30}, Color32(10, 20, 30, 255), 8},
        {4, TextureFormat::RGBA32, {10, 20, 30, 40}, Color32(10, 20, 30, 40), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        // 4 x 2, top row first as files store it; all zero but the top-left pixel.
        std::vector<uint8_t> rows(size_t(4 * 2 * c.channels), 0);
        std::copy(c.topLeft.begin(), c.topLeft.end(), rows.begin());
        std::vector<uint8_t> png;
        stbi_write_png_to_func(
            [](void* ctx, void* data, int size) {
                auto* out = static_cast<std::vector<uint8_t>*>(ctx);
                out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            },
            &png, 4, 2, c.channels, rows.data(), 4 * c.channels);
        for (auto make : {&Texture::FromEncodedBytesAsync, &Texture::FromEncodedBytesDeferred}) {
            auto t = make(png, "channels");
            ASSERT_TRUE(t);
            EXPECT_EQ(t->format(), c.format);
            EXPECT_EQ(t->pixels().size(), size_t(4 * 2 * t->bytesPerPixel()));
            const Color32 got = t->GetPixel(0, 1);
            EXPECT_NEAR(got.r, c.reads.r, c.tolerance);
            EXPECT_NEAR(got.g, c.reads.g, c.tolerance);
            EXPECT_NEAR(got.b, c.reads.b, c.tolerance);
            EXPECT_EQ(got.a, c.reads.a);
            EXPECT_EQ(t->GetPixel(3, 0).a, c.channels == 4 ? 0 : 255);
        }
        auto t = Texture::FromEncodedBytesAsync(png, "channels");
        ASSERT_FALSE(t->mipLevels().empty());
        EXPECT_EQ(t->mipLevels()[0].size(), size_t(2 * t->bytesPerPixel()));
    }
}
