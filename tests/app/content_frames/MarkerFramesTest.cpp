// Every frame of every animated marker shows its picture: a frame that is only the marker's
// badge (the ring and the coloured disc) makes the marker blink empty as it plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/Texture.h"

namespace fs = std::filesystem;
using engine::Color32;
using engine::Image;

namespace {

const fs::path kFrames = fs::path(GLOBE_TEST_SOURCE_DIR) / "content" / "pictures" / "frames";

// The share of the badge's inner disc that is not the disc's own colour: the picture on it.
// The disc's colour is read just inside the white ring, where no picture reaches.
double PictureShare(const Image& img) {
    const float cx = img.width / 2.0f, cy = img.height / 2.0f, unit = img.width / 128.0f;
    std::vector<Color32> rim;
    for (int i = 0; i < 64; ++i) {
        const float a = float(i) / 64.0f * 6.2831853f;
        rim.push_back(img.GetPixel(int(cx + std::cos(a) * 52 * unit), int(cy + std::sin(a) * 52 * unit)));
    }
    auto channel = [&](auto pick) {
        std::vector<int> v;
        for (const Color32& c : rim) v.push_back(pick(c));
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    const int r = channel([](Color32 c) { return int(c.r); }), g = channel([](Color32 c) { return int(c.g); }),
              b = channel([](Color32 c) { return int(c.b); });
    int inside = 0, picture = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (std::hypot(x + 0.5f - cx, y + 0.5f - cy) > 46 * unit) continue;
            ++inside;
            const Color32 c = img.GetPixel(x, y);
            if (std::max({std::abs(c.r - r), std::abs(c.g - g), std::abs(c.b - b)}) > 40) ++picture;
        }
    return inside ? double(picture) / inside : 0.0;
}

TEST(MarkerFrames, EveryFrameOfEveryAnimatedMarkerShowsItsPicture) {
    ASSERT_TRUE(fs::is_directory(kFrames));
    int markers = 0;
    for (const auto& dir : fs::directory_iterator(kFrames)) {
        if (!dir.is_directory()) continue;
        ++markers;
        for (const auto& f : fs::directory_iterator(dir.path())) {
            if (f.path().extension() != ".png") continue;
            Image img;
            std::string error;
            ASSERT_TRUE(Image::Load(f.path().string(), img, error)) << f.path() << ": " << error;
            EXPECT_GT(PictureShare(img), 0.03)
                << dir.path().filename().string() << " frame " << f.path().stem().string() << " is an empty badge";
        }
    }
    EXPECT_GT(markers, 0);
}

// The check itself: a bare badge fails it, the still marker of the same item passes.
TEST(MarkerFrames, ABareBadgeCountsAsEmpty) {
    Image bare(128, 128, Color32(0, 0, 0, 0));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const float d = std::hypot(x + 0.5f - 64, y + 0.5f - 64);
            if (d <= 54)
                bare.SetPixel(x, y, Color32(164, 200, 240, 255));
            else if (d <= 60)
                bare.SetPixel(x, y, Color32(255, 255, 255, 255));
        }
    EXPECT_LT(PictureShare(bare), 0.01);
    Image still;
    std::string error;
    ASSERT_TRUE(
        Image::Load((kFrames.parent_path() / "earth" / "zhongguokongjianzhan_earth.png").string(), still, error))
        << error;
    EXPECT_GT(PictureShare(still), 0.03);
}

}  // namespace
