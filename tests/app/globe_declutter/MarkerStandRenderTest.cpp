// Markers drawn offscreen on the real globe scene: one close to the globe's edge shows its whole
// picture, the half nearer the globe as well as the other, standing on its place; a marker's
// picture page is decoded when a marker of it comes into view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/MarkerHorizon.h"
#include "app/main/MainManager.h"
#include "app/ui/SpriteGif.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "tests/app/globe_declutter/DeclutterProbe.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/OffscreenGl.h"

using namespace engine;

namespace {
constexpr int kW = 1280, kH = 720;

int Difference(Color32 a, Color32 b) {
    return std::abs(int(a.r) - int(b.r)) + std::abs(int(a.g) - int(b.g)) + std::abs(int(a.b) - int(b.b));
}

TEST(MarkerStandRender, AMarkerNearTheGlobesEdgeIsDrawnWhole) {
    GraphicsContext& gl = globe_test::OffscreenGl(kW, kH);
    if (!gl.hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    gl.MakeCurrent();
    globe_test::GlobeScene g;
    g.Prepare("marker-stand-render-test");
    auto pipeline = g.DrawOn(gl, kW, kH);
    ASSERT_TRUE(pipeline);
    ASSERT_TRUE(g.Load());
    CamOp* cam = CamOp::Intance;
    cam->IsModleContinuousRotate = false;
    // Over the Atlantic from afar: the Americas and Africa stand towards the globe's edges.
    cam->Move(EarthExtention::Conversion({-30, 10}), 0, 0, nullptr, 0.1f);
    ASSERT_TRUE(g.StepUntil([&] { return !cam->_isMove; }, 600));
    g.Frames(10);

    Image with, without;
    ASSERT_TRUE(pipeline->ReadScreen(with));
    if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
        std::string err;
        with.SavePng(std::string(keep) + "-edge.png", err);
    }

    // A flag shown on its own whose place is turned well away from the camera, yet fully shown.
    const Vector3 eye = Camera::main()->transform().position();
    const Vector3 centre = g.mm->earth->transform().position();
    SceneObject* flag = nullptr;
    float best = 90;
    for (auto& m : g.mm->earthSprites[0][0]) {
        auto* sr = m ? m->GetComponent<SpriteRenderer>() : nullptr;
        Vector3 foot;
        if (!sr || !sr->enabled() || sr->color.a < 1 || !MarkerHorizon::FootOf(*m, foot)) continue;
        const ScreenBox box = globe_test::SpriteBox(*m);
        if (box.x0 < 0 || box.y0 < 0 || box.x1 > kW || box.y1 > kH || box.Height() < 16) continue;
        const Vector3 n = (foot - centre).normalized();
        const float height = std::asin(Vector3::Dot(n, (eye - foot).normalized())) * Mathf::Rad2Deg;
        if (height > 8.5f && height < best) {
            best = height;
            flag = m.get();
        }
    }
    ASSERT_NE(flag, nullptr) << "a flag stands near the globe's edge";
    ASSERT_LT(best, 30.0f) << "the flag chosen faces away from the camera";
    const ScreenBox box = globe_test::SpriteBox(*flag);

    flag->SetActive(false);
    g.Frames(2);
    ASSERT_TRUE(pipeline->ReadScreen(without));
    flag->SetActive(true);

    // Down the middle of the picture: the half towards the globe shows as much as the far half.
    const ScreenBox now = globe_test::SpriteBox(*flag);
    ASSERT_NEAR(now.y0, box.y0, 0.5f) << "the view stood still";
    int lower = 0, upper = 0;
    const int steps = 8;
    for (int i = 0; i < steps; ++i) {
        const float t = (float(i) + 0.5f) / float(steps);
        for (float u : {0.4f, 0.5f, 0.6f}) {
            const int x = int(box.x0 + box.Width() * u), y = int(box.y0 + box.Height() * t);
            const bool drawn = Difference(with.GetPixel(x, y), without.GetPixel(x, y)) > 24;
            (t < 0.5f ? lower : upper) += drawn ? 1 : 0;
        }
    }
    const int each = steps / 2 * 3;
    EXPECT_GE(lower, each - 2) << flag->name << " " << best << " degrees above its horizon: its lower half";
    EXPECT_GE(upper, each - 2) << flag->name << ": its upper half";
}

// The animated markers' picture pages are decoded when one of their markers is first shown: at
// the start, a page whose markers all stand on the far side is still only its encoded bytes;
// flown to one of them, the marker shows its picture, drawn from the page, which the driver then
// holds alone.
TEST(MarkerStandRender, AFramePageIsDecodedWhenItsFirstMarkerComesIntoView) {
    GraphicsContext& gl = globe_test::OffscreenGl(kW, kH);
    if (!gl.hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    gl.MakeCurrent();
    globe_test::GlobeScene g;
    g.Prepare("frame-page-render-test");
    auto pipeline = g.DrawOn(gl, kW, kH);
    ASSERT_TRUE(pipeline);
    ASSERT_TRUE(g.Load());
    CamOp* cam = CamOp::Intance;
    cam->IsModleContinuousRotate = false;
    auto flyTo = [&](Vector2 lngLat) {
        cam->Move(EarthExtention::Conversion(lngLat), 0, 0, nullptr, 0.1f);
        ASSERT_TRUE(g.StepUntil([&] { return !cam->_isMove; }, 600));
        g.Frames(10);
        pipeline->Invalidate();
        g.Frames(1);
    };
    // Long enough for the animations' first frames (three steps a second).
    g.Frames(40);
    pipeline->Invalidate();
    g.Frames(1);

    // Each page with its markers, and whether any of them is shown.
    struct Page {
        std::vector<SceneObject*> markers;
        bool shown = false;
    };
    std::map<Texture*, Page> pages;
    for (const auto& group : g.mm->earthSprites)
        for (const auto& category : group)
            for (const auto& m : category) {
                auto* gif = m ? m->GetComponent<SpriteGif>() : nullptr;
                if (!gif || gif->sprites.empty() || !gif->sprites[0] || !m->activeInHierarchy()) continue;
                Page& page = pages[gif->sprites[0]->texture.get()];
                page.markers.push_back(m.get());
                auto* sr = m->GetComponent<SpriteRenderer>();
                page.shown = page.shown || (sr->enabled() && sr->sprite);
            }
    ASSERT_GE(pages.size(), 2u);
    Texture* far = nullptr;
    for (auto& [texture, page] : pages) {
        if (page.shown) {
            EXPECT_NE(texture->gpu.id, 0u) << texture->name << ": a page with a marker shown is drawn";
            EXPECT_FALSE(texture->hasPixels()) << texture->name;
        } else if (!texture->decodeReady() && !far) {
            far = texture;
        }
    }
    ASSERT_NE(far, nullptr) << "every page was decoded at the start, though not every one has a marker in view";
    EXPECT_FALSE(far->hasPixels());
    EXPECT_EQ(far->gpu.id, 0u);

    SceneObject* marker = pages[far].markers[0];
    auto* sr = marker->GetComponent<SpriteRenderer>();
    Vector3 foot;
    ASSERT_TRUE(MarkerHorizon::FootOf(*marker, foot));
    const Vector3 local = g.mm->earth->transform().InverseTransformPoint(foot);
    const float lat = std::asin(local.normalized().y) * Mathf::Rad2Deg;
    // Over the marker's own place, it and its page's neighbours face the camera.
    float lng = 0;
    for (float best = -2, l = -180; l < 180; l += 1) {
        const float d = Vector3::Dot(EarthExtention::Conversion({l, lat}).normalized(), local.normalized());
        if (d > best) {
            best = d;
            lng = l;
        }
    }
    flyTo({lng, lat});
    ASSERT_TRUE(g.StepUntil([&] { return sr->enabled() && sr->sprite && far->gpu.id != 0; }, 600))
        << marker->name << " never showed";
    EXPECT_FALSE(far->hasPixels()) << "the CPU copy goes once uploaded";

    marker->GetComponent<SpriteGif>()->SetEnabled(false);
    g.Frames(2);
    const ScreenBox box = globe_test::SpriteBox(*marker);
    Image with, without;
    ASSERT_TRUE(pipeline->ReadScreen(with));
    marker->SetActive(false);
    g.Frames(2);
    ASSERT_TRUE(pipeline->ReadScreen(without));
    int drawn = 0;
    for (float u : {0.3f, 0.5f, 0.7f})
        for (float v : {0.3f, 0.5f, 0.7f}) {
            const int x = int(box.x0 + box.Width() * u), y = int(box.y0 + box.Height() * v);
            drawn += Difference(with.GetPixel(x, y), without.GetPixel(x, y)) > 24 ? 1 : 0;
        }
    EXPECT_GE(drawn, 5) << marker->name << ": its picture is drawn";
}

}  // namespace
