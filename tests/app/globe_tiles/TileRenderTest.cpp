// The near surface in tiles, on the real globe scene and the packaged tiles, drawn offscreen at
// the nearest zoom over three known coasts. Along a line across each coast the picture turns
// from land to sea within a few pixels with the tiles, where the globe's own surface alone
// spreads it over many, and the turn lies where Natural Earth puts the shore. Tiles fade in
// rather than appear; only tiles the view shows are held, and all go when the camera goes far.
// GLOBE_RENDER_KEEP=prefix keeps the pictures as prefix-<coast>-<tiles|base>.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthTiles.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/Material.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"
#include "tests/support/OffscreenGl.h"

using namespace engine;

namespace {

constexpr int kW = 1280, kH = 720;

GraphicsContext& Gl() {
    return globe_test::OffscreenGl(kW, kH);
}

// A line across a coast, land end first, and where Natural Earth 1:10m crosses it (the shore's
// longitude for a line along a parallel, its latitude for one along a meridian).
struct Coast {
    const char* name;
    Vector2 land, sea;  // (lng, lat)
    float shore;
    bool alongParallel;
};

const Coast kCoasts[] = {
    {"genoa", {8.93f, 44.70f}, {8.93f, 44.10f}, 44.409f, false},
    {"adriatic", {13.25f, 43.30f}, {14.25f, 43.30f}, 13.741f, true},
    {"jutland", {8.75f, 56.30f}, {7.55f, 56.30f}, 8.131f, true},
};

struct Sample {
    Vector2 screen;
    float geo;    // the longitude or latitude along the line
    float water;  // blue over red of the drawn pixel, 0..255 scale
};

class TileRun {
public:
    globe_test::GlobeScene g;
    std::unique_ptr<RenderPipeline> pipeline;
    EarthTiles* tiles = nullptr;

    ::testing::AssertionResult Start(const char* suite) {
        g.Prepare(suite);
        // Midday in Europe, so every coast is in daylight.
        ViewSettings::Current().hasTime = true;
        ViewSettings::Current().time = *ViewSettings::ParseTime("2027-06-21T11:00:00Z");
        pipeline = RenderPipeline::Create(Gl());
        if (!pipeline->isGL()) return ::testing::AssertionFailure() << "no GL pipeline";
        RenderPipeline::Install(g.tw->world());
        if (auto r = g.Load(); !r) return r;
        CamOp::Intance->IsModleContinuousRotate = false;
        // Markers and names stand over the coasts the probes read.
        for (const char* layer : {"Img", "Text", "Text (1)", "Trees"})
            if (SceneObject* o = g.mm->earth->FindChild(layer)) o->SetActive(false);
        SceneObject* holder = g.mm->earth->FindChild("EarthTiles");
        tiles = holder ? holder->GetComponent<EarthTiles>() : nullptr;
        if (!tiles) return ::testing::AssertionFailure() << "no EarthTiles under the globe";
        return ::testing::AssertionSuccess();
    }

    // The flight a route's stop starts, to the nearest zoom, tilted so that the place comes to
    // the middle of the screen: the camera there looks down from the middle of its tilt range,
    // so the globe tilts by that elevation less the place's latitude.
    void FlyTo(Vector2 lngLat, bool wait = true) {
        CamOp& cam = *CamOp::Intance;
        const float level = float(cam.maxZoomIndex);
        const float lo = CamOp::GetClampFloatByPath(level, cam.minXRotates);
        const float hi = CamOp::GetClampFloatByPath(level, cam.maxXRotates);
        const float tilt = (lo + hi) * 0.5f - lngLat.y;
        cam.Move(EarthExtention::Conversion(lngLat), level, std::max(0.001f, (tilt - lo) / (hi - lo)), nullptr, 0.3f);
        if (!wait) return;
        g.StepUntil([] { return !CamOp::Intance->_isMove; }, 600);
        g.Frames(2);
    }

    bool AllWantedShown() const {
        if (tiles->Wanted().empty()) return false;
        for (const auto& id : tiles->Wanted())
            if (!tiles->IsShown(id)) return false;
        return true;
    }

    Image Shot(const std::string& name) {
        Image img;
        EXPECT_TRUE(pipeline->ReadScreen(img));
        if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
            std::string err;
            img.SavePng(std::string(keep) + "-" + name + ".png", err);
        }
        return img;
    }

    Vector3 World(Vector2 lngLat) const {
        return g.mm->earth->transform().TransformPoint(EarthExtention::Conversion(lngLat));
    }

    std::vector<Sample> Line(const Image& img, const Coast& c, int n = 240) const {
        std::vector<Sample> out;
        const Camera* cam = Camera::main();
        for (int i = 0; i < n; ++i) {
            const float t = float(i) / float(n - 1);
            const Vector2 p = c.land + (c.sea - c.land) * t;
            const Vector3 s = cam->WorldToScreenPoint(World(p));
            const Color32 px = img.GetPixel(int(std::lround(s.x)), int(std::lround(s.y)));
            out.push_back({Vector2(s.x, s.y), c.alongParallel ? p.x : p.y, float(px.b) - float(px.r)});
        }
        return out;
    }
};

// How the line turns from land to sea: the screen distance over which the water measure rises
// from 10 % to 90 % of the way between the two ends' levels, and where it passes 50 %.
struct Edge {
    float widthPx = 0;
    float middleGeo = 0;
    float contrast = 0;  // sea level minus land level
};

Edge Measure(const std::vector<Sample>& s) {
    auto level = [&](size_t from, size_t to) {
        std::vector<float> v;
        for (size_t i = from; i < to; ++i) v.push_back(s[i].water);
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const size_t q = s.size() / 6;
    const float land = level(0, q), sea = level(s.size() - q, s.size());
    Edge e;
    e.contrast = sea - land;
    auto frac = [&](size_t i) { return (s[i].water - land) / e.contrast; };
    // The last sample still land-like before the first that is fully sea-like, and so on: a
    // blurred edge rises over a long stretch, a sharp one in a step.
    size_t hi = 0;
    while (hi < s.size() && frac(hi) < 0.9f) ++hi;
    size_t lo = hi;
    while (lo > 0 && frac(lo - 1) > 0.1f) --lo;
    size_t mid = lo;
    while (mid < hi && frac(mid) < 0.5f) ++mid;
    if (hi >= s.size() || lo == 0) return e;
    const size_t a = lo - 1;
    e.widthPx = (s[hi].screen - s[a].screen).magnitude();
    e.middleGeo = s[mid].geo;
    return e;
}

// The screen distance of one degree along the line, near its middle.
float PixelsPerDegree(const std::vector<Sample>& s) {
    const size_t a = s.size() / 2 - 10, b = s.size() / 2 + 10;
    return (s[b].screen - s[a].screen).magnitude() / std::fabs(s[b].geo - s[a].geo);
}

class TileRenderTest : public ::testing::TestWithParam<Coast> {};

TEST_P(TileRenderTest, CoastIsSharpAndWhereTheMapPutsIt) {
    if (!Gl().hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    Gl().MakeCurrent();
    const Coast& c = GetParam();
    TileRun run;
    ASSERT_TRUE(run.Start("globe-tiles-render"));

    // The globe's own surface first: tiles switched off.
    run.tiles->SetEnabled(false);
    const Vector2 focus = c.alongParallel ? Vector2(c.shore, c.land.y) : Vector2(c.land.x, c.shore);
    run.FlyTo(focus);
    run.g.Frames(3);
    const auto base = run.Line(run.Shot(std::string(c.name) + "-base"), c);
    for (const Sample& s : base) {
        ASSERT_GT(s.screen.x, 220) << "the line runs under the side panel";
        ASSERT_LT(s.screen.x, kW - 10);
        ASSERT_GT(s.screen.y, 140) << "the line runs under the toolbar";
        ASSERT_LT(s.screen.y, kH - 10);
    }

    // Then the tiles, faded in.
    run.tiles->SetEnabled(true);
    ASSERT_TRUE(run.g.StepUntil([&] { return run.AllWantedShown(); }, 600)) << run.tiles->ResidentCount();
    run.g.Frames(2);
    const auto tiled = run.Line(run.Shot(std::string(c.name) + "-tiles"), c);

    const Edge b = Measure(base), t = Measure(tiled);
    const float ppd = PixelsPerDegree(tiled);
    // The nearest zoom magnifies the surface's texels to several pixels each: the premise.
    ASSERT_GT(ppd * 180.0f / 1024.0f, 4.0f) << "pixels per surface texel along the line";
    EXPECT_GT(t.contrast, 60.0f) << "land and sea differ clearly with the tiles";
    EXPECT_GT(b.widthPx, 0.0f) << "no land-to-sea turn found on the base surface";
    ASSERT_GT(t.widthPx, 0.0f) << "no land-to-sea turn found with the tiles";
    EXPECT_LE(t.widthPx, 4.0f) << "the coast with tiles spreads over too many pixels";
    EXPECT_LT(t.widthPx * 2.5f, b.widthPx) << "tiles " << t.widthPx << " px against the surface's " << b.widthPx;
    std::printf(
        "coast %s: %.1f px a surface texel; land to sea over %.1f px with tiles, %.1f px without; "
        "shore at %.3f, drawn at %.3f\n",
        c.name, ppd * 180.0f / 1024.0f, t.widthPx, b.widthPx, c.shore, t.middleGeo);
    // Within 2 pixels of Natural Earth's shore.
    EXPECT_NEAR(t.middleGeo, c.shore, 2.0f / ppd) << "shore at " << c.shore << ", " << ppd << " px a degree";
}

INSTANTIATE_TEST_SUITE_P(Coasts, TileRenderTest, ::testing::ValuesIn(kCoasts),
                         [](const auto& info) { return std::string(info.param.name); });

// The tiles a view asks for are the ones it shows, fading in over many frames; a tile off the
// screen is not held; going far, or elsewhere, lets the old ones go.
TEST(TileResidency, OnlyTilesInViewAreHeldAndFarLetsThemGo) {
    if (!Gl().hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    Gl().MakeCurrent();
    TileRun run;
    ASSERT_TRUE(run.Start("globe-tiles-residency"));
    EarthTiles& tiles = *run.tiles;
    EXPECT_EQ(tiles.ResidentCount(), 0) << "tiles held while the camera is far";

    run.FlyTo({8.93f, 44.41f}, false);
    // Fading in: the first patch drawn starts clear and gains strength over many frames.
    ASSERT_TRUE(run.g.StepUntil([&] { return run.tiles->gameObject()->transform().childCount() > 0; }, 600));
    std::vector<float> alphas;
    for (int i = 0; i < 45; ++i) {
        auto* r = tiles.gameObject()->transform().GetChild(0)->gameObject()->GetComponent<MeshRenderer>();
        alphas.push_back(r->sharedMaterial()->GetColor("_Color").a);
        run.g.Frames(1);
    }
    EXPECT_LT(alphas.front(), 0.05f);
    EXPECT_LT(alphas[20], 0.9f) << "faded in within a third of a second";
    for (size_t i = 1; i < alphas.size(); ++i) {
        EXPECT_GE(alphas[i], alphas[i - 1]);
        EXPECT_LE(alphas[i] - alphas[i - 1], 0.06f) << "a step of the fade at frame " << i;
    }
    ASSERT_TRUE(run.g.StepUntil([&] { return !CamOp::Intance->_isMove && run.AllWantedShown(); }, 600));

    const Camera* cam = Camera::main();
    const Vector3 eye = cam->transform().position();
    const Transform& globe = run.g.mm->earth->transform();
    // A tile is in view when some point of it faces the camera inside the screen.
    auto inView = [&](EarthTiles::TileId id) {
        const Vector4 b = tiles.TileBounds(id);  // west, east, south, north
        for (int i = 0; i <= 16; ++i)
            for (int j = 0; j <= 16; ++j) {
                const Vector2 p(b.x + (b.y - b.x) * float(i) / 16.0f, b.z + (b.w - b.z) * float(j) / 16.0f);
                const Vector3 w = run.World(p);
                const Vector3 n = (w - globe.position()).normalized();
                if (Vector3::Dot(n, (eye - w).normalized()) <= 0) continue;
                const Vector3 s = cam->WorldToScreenPoint(w);
                if (s.x >= 0 && s.y >= 0 && s.x <= kW && s.y <= kH) return true;
            }
        return false;
    };
    const auto held = tiles.Resident();
    ASSERT_FALSE(held.empty());
    EXPECT_LE(int(held.size()), tiles.maxResident);
    for (const auto& id : held) EXPECT_TRUE(inView(id)) << "tile " << id.row << "_" << id.col << " is out of view";
    const auto genoa = tiles.TileAt(8.93f, 44.41f), sydney = tiles.TileAt(151.2f, -33.9f);
    std::string wanted;
    for (const auto& id : tiles.Wanted()) wanted += " " + std::to_string(id.row) + "_" + std::to_string(id.col);
    EXPECT_TRUE(tiles.IsShown(genoa)) << "wanted:" << wanted;
    EXPECT_FALSE(tiles.IsResident(sydney));
    ASSERT_TRUE(tiles.HasTile(sydney));

    // Elsewhere at the nearest zoom: Genoa's tile goes, Sydney's comes.
    run.FlyTo({151.2f, -33.9f});
    ASSERT_TRUE(run.g.StepUntil([&] { return run.AllWantedShown() && !tiles.IsResident(genoa); }, 600));
    EXPECT_TRUE(tiles.IsShown(sydney));

    // The wheel takes the camera back out: every tile fades and is let go.
    ASSERT_TRUE(Succeeded(run.g.tw->Scroll(Vector2(kW * 0.6f, kH * 0.5f), -12)));
    ASSERT_TRUE(run.g.StepUntil([&] { return tiles.ResidentCount() == 0; }, 600)) << tiles.ResidentCount();
    run.g.Frames(2);
    EXPECT_EQ(tiles.gameObject()->transform().childCount(), 0);
}

// A tile that is not a picture leaves its place to the globe's own surface, with a log line;
// the other tiles still come.
TEST(TileResidency, ABrokenTileFallsBackToTheSurface) {
    if (!Gl().hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    Gl().MakeCurrent();
    TileRun run;
    ASSERT_TRUE(run.Start("globe-tiles-broken"));
    // A copy of the packaged tiles with Genoa's spoilt.
    const auto dir = run.g.scratch / "tiles";
    std::filesystem::create_directories(dir);
    const auto packaged = engine::Paths::Packaged("tiles/earth");
    for (const auto& f : std::filesystem::directory_iterator(packaged))
        std::filesystem::copy_file(f.path(), dir / f.path().filename());
    const auto genoa = run.tiles->TileAt(8.93f, 44.41f);
    {
        std::ofstream spoilt(dir / (std::to_string(genoa.row) + "_" + std::to_string(genoa.col) + ".jpg"),
                             std::ios::binary | std::ios::trunc);
        spoilt << "\xff\xd8\xff\xe0 not the rest of a picture";
    }
    run.tiles->folder = dir.string();
    run.FlyTo({8.93f, 44.41f});
    ASSERT_TRUE(run.g.StepUntil([&] { return run.AllWantedShown(); }, 600));
    EXPECT_FALSE(run.tiles->IsResident(genoa));
    EXPECT_FALSE(run.tiles->HasTile(genoa));
    EXPECT_GT(run.tiles->ResidentCount(), 0);
    EXPECT_NE(run.g.tw->log().Joined().find("the globe's own surface shows there"), std::string::npos);
}

}  // namespace
