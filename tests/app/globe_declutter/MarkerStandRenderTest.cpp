// Markers drawn offscreen on the real globe scene: one close to the globe's edge shows its whole
// picture, the half nearer the globe as well as the other, standing on its place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/MarkerHorizon.h"
#include "app/main/MainManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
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

}  // namespace
