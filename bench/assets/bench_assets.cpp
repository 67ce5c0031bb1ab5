// Catalog loads of a globe-sized texture: a 2048 x 1024 picture in a packaged bundle, read
// from its zip entry and decoded, with the asset released and unloaded between iterations
// so that every load does the whole work. The bundle is packed by globe-pack at start.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "engine/assets/Assets.h"
#include "engine/assets/Sha256.h"
#include "engine/core/Log.h"
#include "engine/render/Texture.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

constexpr int kWidth = 2048, kHeight = 1024;

// Smooth bands with a little noise: compresses about as a satellite picture does, not as a
// flat colour would.
std::vector<uint8_t> Pixels() {
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &rgba[(size_t(y) * kWidth + x) * 4];
            float u = float(x) / kWidth, v = float(y) / kHeight;
            p[0] = uint8_t(std::clamp(int(120 + 80 * std::sin(u * 17) + noise(rng)), 0, 255));
            p[1] = uint8_t(std::clamp(int(110 + 70 * std::cos(v * 11 + u * 5) + noise(rng)), 0, 255));
            p[2] = uint8_t(std::clamp(int(140 + 60 * std::sin((u + v) * 23) + noise(rng)), 0, 255));
            p[3] = 255;
        }
    return rgba;
}

const fs::path& Catalog() {
    static const fs::path folder = [] {
        fs::path dir = fs::path(GLOBE_BENCH_BINARY_DIR) / "bench-assets";
        fs::create_directories(dir / "src");
        std::vector<uint8_t> rgba = Pixels();
        stbi_write_png((dir / "src" / "earth.png").string().c_str(), kWidth, kHeight, 4, rgba.data(), kWidth * 4);
        stbi_write_jpg((dir / "src" / "earth.jpg").string().c_str(), kWidth, kHeight, 4, rgba.data(), 90);
        std::ofstream(dir / "src" / "bench.listing") << "bundle pictures\n"
                                                     << "texture earthPng earth.png\n"
                                                     << "texture earthJpg earth.jpg\n";
        std::string cmd = std::string("\"") + GLOBE_PACK + "\" \"" + (dir / "src" / "bench.listing").string() +
                          "\" --out \"" + (dir / "out").string() + "\" > /dev/null";
        if (std::system(cmd.c_str()) != 0) std::abort();
        return dir / "out";
    }();
    return folder;
}

void LoadTexture(benchmark::State& state, const char* key) {
    Assets::Reset();
    Assets::Initialize(Catalog() / "catalog.json");
    for (auto _ : state) {
        auto h = Assets::LoadAsync<Texture>(key);
        auto texture = h.WaitForCompletion();
        if (!texture || texture->width() != kWidth) state.SkipWithError("the texture did not load");
        benchmark::DoNotOptimize(texture);
        h.Release();
        texture.reset();
        Assets::UnloadUnusedAssets();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}

void BM_CatalogLoadTexturePng2048x1024(benchmark::State& state) {
    LoadTexture(state, "earthPng");
}
void BM_CatalogLoadTextureJpeg2048x1024(benchmark::State& state) {
    LoadTexture(state, "earthJpg");
}

// A second load of a key that is still held: the shared asset, no bundle read.
void BM_CatalogLoadOfAHeldTexture(benchmark::State& state) {
    Assets::Reset();
    Assets::Initialize(Catalog() / "catalog.json");
    auto held = Assets::LoadAsync<Texture>("earthJpg");
    held.WaitForCompletion();
    for (auto _ : state) {
        auto h = Assets::LoadAsync<Texture>("earthJpg");
        benchmark::DoNotOptimize(h.WaitForCompletion());
        h.Release();
    }
    held.Release();
}

// The check a downloaded bundle goes through before it is used.
void BM_Sha256OfTheBundle(benchmark::State& state) {
    std::ifstream in(Catalog() / "pictures.bundle", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) benchmark::DoNotOptimize(Sha256::Hex(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

}  // namespace

BENCHMARK(BM_CatalogLoadTexturePng2048x1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogLoadTextureJpeg2048x1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogLoadOfAHeldTexture)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sha256OfTheBundle)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
