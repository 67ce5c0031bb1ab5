// A packaged route drawn offscreen, probed where its points project: mid-animation the drawn
// part shows in the line's colour; once ended, the route's picture lies on the globe under the
// overlay.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/globe/CamOp.h"
#include "app/globe/EarthLine.h"
#include "app/globe/LineManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"
#include "tests/support/OffscreenGl.h"

using namespace engine;

namespace {
constexpr int kW = 640, kH = 360;

// The route's colour (#FFC83D), as lines and as the globe picture draw it: warm, little blue.
bool RouteColoured(Color32 c) {
    return c.r > 170 && c.g > 110 && c.b + 90 < c.r;
}

TEST(RouteRender, ARouteDrawsItselfAndStaysAsAPictureOnTheGlobe) {
    GraphicsContext& gl = globe_test::OffscreenGl(kW, kH);
    if (!gl.hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    gl.MakeCurrent();
    globe_test::GlobeScene g;
    g.Prepare("route-render-test");
    auto pipeline = g.DrawOn(gl, kW, kH);
    ASSERT_TRUE(pipeline);
    ASSERT_TRUE(g.Load());

    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/btnMenuTopic")));
    ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/panelTopic/bg/btnLine")));
    EarthLine* line = LineManager::Instance->GetEarthLine(0);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(g.StepUntil([&] { return line->play && line->_listIndex[0] >= 12; }, 1200));
    const Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    auto probe = [&](const Image& img, Vector3 world, const char* what) {
        Vector3 s = cam->WorldToScreenPoint(world);
        EXPECT_TRUE(s.x >= 0 && s.x < kW && s.y >= 0 && s.y < kH) << what << " off screen: " << s.x << "," << s.y;
        return img.GetPixel(std::clamp(int(s.x), 0, kW - 1), std::clamp(int(s.y), 0, kH - 1));
    };

    // Mid-animation: the grown copy shows along its drawn part.
    Image mid;
    ASSERT_TRUE(pipeline->ReadScreen(mid));
    if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
        std::string err;
        mid.SavePng(std::string(keep) + "-mid.png", err);
    }
    LineRenderer* drawn = line->_listLr[0].get();
    const int a = line->_listIndex[0];
    const Vector3 drawnMid =
        drawn->transform().TransformPoint((drawn->GetPosition(a - 4) + drawn->GetPosition(a - 3)) * 0.5f);
    Color32 c = probe(mid, drawnMid, "drawn part");
    EXPECT_TRUE(RouteColoured(c)) << c;

    // Ended: the route's picture on the globe (in the route topic) and the overlay are on.
    ASSERT_TRUE(Succeeded(g.tw->Tap(g.ui->_btnEndAni->GetPath())));
    g.Frames(120);
    auto* shell = g.mm->earthLine->GetComponent<MeshRenderer>();
    ASSERT_TRUE(shell->enabled());
    Image end;
    ASSERT_TRUE(pipeline->ReadScreen(end));
    if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
        std::string err;
        end.SavePng(std::string(keep) + "-end.png", err);
    }
    LineRenderer* authored = line->_aniLines[0]->GetComponent<LineRenderer>();
    const int n = authored->positionCount();
    for (int k : {n / 4, n / 2, 3 * n / 4}) {
        Color32 p = probe(end, authored->transform().TransformPoint(authored->GetPosition(k)), "route vertex");
        SCOPED_TRACE(k);
        EXPECT_TRUE(RouteColoured(p)) << p;
    }
    g.tw->world().DestroyAllRoots();
}

}  // namespace
