// The animated markers of the packaged content share a few frame pages: drawn offscreen on the
// real globe scene, each shows its own picture, and the globe's markers take few batches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/main/MainManager.h"
#include "app/ui/SpriteGif.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "tests/app/globe_declutter/DeclutterProbe.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/OffscreenGl.h"

using namespace engine;

namespace {
constexpr int kW = 1280, kH = 720;

bool Apart(const ScreenBox& a, const ScreenBox& b) {
    return a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
}

TEST(MarkerPagesRender, AnimatedMarkersShowTheirOwnPicturesFromSharedPagesInFewBatches) {
    GraphicsContext& gl = globe_test::OffscreenGl(kW, kH);
    if (!gl.hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
    gl.MakeCurrent();
    globe_test::GlobeScene g;
    g.Prepare("marker-pages-render-test");
    auto pipeline = g.DrawOn(gl, kW, kH);
    ASSERT_TRUE(pipeline);
    ASSERT_TRUE(g.Load());
    CamOp* cam = CamOp::Intance;
    cam->IsModleContinuousRotate = false;
    // Over Europe and Africa, where the animated markers are many, each on its own rather than
    // gathered into a bubble.
    g.mm->earth->FindChild("Img")->GetComponent<MarkerDeclutter>()->SetEnabled(false);
    cam->Move(EarthExtention::Conversion({20, 25}), 5, 0, nullptr, 0.1f);
    ASSERT_TRUE(g.StepUntil([&] { return !cam->_isMove; }, 600));
    g.Frames(10);
    // A frame drawn in full (the one before may have redrawn a rectangle only), read at once:
    // the markers still show the frames they were drawn with.
    pipeline->Invalidate();
    g.Frames(1);
    const RenderStats stats = pipeline->stats();
    Image img;
    ASSERT_TRUE(pipeline->ReadScreen(img));
    if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
        std::string err;
        img.SavePng(std::string(keep) + "-pages.png", err);
    }

    // Every animated marker's frames come from a shared page: 74 markers on 3 pictures.
    std::set<const Texture*> pages;
    int animated = 0;
    for (auto& group : g.mm->earthSprites)
        for (auto& slot : group)
            for (auto& m : slot)
                if (m && m->GetComponent<SpriteGif>()) {
                    auto* sr = m->GetComponent<SpriteRenderer>();
                    ASSERT_TRUE(sr && sr->sprite) << m->name;
                    pages.insert(sr->sprite->texture.get());
                    ++animated;
                }
    EXPECT_GE(animated, 74);
    EXPECT_LE(pages.size(), 3u);

    // The markers seen, and the animated ones among them that nothing else covers.
    const auto seen = globe_test::SeenMarkers(*g.mm, *g.mm->earth->FindChild("Img")->GetComponent<MarkerDeclutter>());
    ASSERT_GE(seen.size(), 20u) << "many markers are in view";
    std::vector<const globe_test::Seen*> alone;
    for (const auto& s : seen) {
        if (s.bubble || !s.object->GetComponent<SpriteGif>() || s.box.Width() < 24) continue;
        if (s.box.x0 < 0 || s.box.y0 < 0 || s.box.x1 > kW || s.box.y1 > kH) continue;
        // The middle half of its picture, where it is probed, is covered by no other marker.
        const float qx = s.box.Width() / 4, qy = s.box.Height() / 4;
        const ScreenBox middle{s.box.x0 + qx, s.box.y0 + qy, s.box.x1 - qx, s.box.y1 - qy};
        bool free = true;
        for (const auto& o : seen) free = free && (&o == &s || Apart(middle, o.box));
        if (free && s.object->GetComponent<SpriteRenderer>()->color.a >= 1) alone.push_back(&s);
    }
    ASSERT_GE(alone.size(), 3u) << "animated markers stand alone on the screen";

    // Each shows the frame it was drawn with, as the packaged page holds it.
    std::string err;
    auto bundle = AssetBundle::Open(Paths::Packaged("catalog/frames.bundle").string(), err);
    ASSERT_NE(bundle, nullptr) << err;
    std::map<std::string, std::shared_ptr<Texture>> pictures;
    std::set<const Texture*> probedPages;
    for (const globe_test::Seen* s : alone) {
        SCOPED_TRACE(s->object->name);
        const auto& sprite = s->object->GetComponent<SpriteRenderer>()->sprite;
        auto& picture = pictures[sprite->texture->name];
        if (!picture) {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(bundle->ReadEntry(sprite->texture->name, bytes, err)) << err;
            picture = Texture::FromEncodedBytes(bytes, sprite->texture->name);
            ASSERT_NE(picture, nullptr);
        }
        // The mean of the middle half of the picture on the page and on the screen (a mean over
        // a grid: the same whichever way the marker is turned, and little moved by filtering).
        // Texture pixels, like the sprite's rect, count from the bottom.
        const Rect r = sprite->rect;
        Color want(0, 0, 0, 0), got(0, 0, 0, 0);
        constexpr int kGrid = 7;
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                const float u = 0.25f + 0.5f * float(i) / float(kGrid - 1),
                            v = 0.25f + 0.5f * float(j) / float(kGrid - 1);
                const Color32 p = picture->GetPixel(int(r.x + r.width * u), int(r.y + r.height * v));
                const Color32 q =
                    img.GetPixel(int(s->box.x0 + s->box.Width() * u), int(s->box.y0 + s->box.Height() * v));
                want = want + Color(float(p.r), float(p.g), float(p.b), 0) * (1.0f / (kGrid * kGrid));
                got = got + Color(float(q.r), float(q.g), float(q.b), 0) * (1.0f / (kGrid * kGrid));
            }
        EXPECT_NEAR(got.r, want.r, 30);
        EXPECT_NEAR(got.g, want.g, 30);
        EXPECT_NEAR(got.b, want.b, 30);
        probedPages.insert(sprite->texture.get());
    }
    EXPECT_GE(probedPages.size(), 2u) << "markers of more than one page were probed";

    // The globe's markers, labels, lines and the UI in few draws: not one a marker's page.
    EXPECT_GE(stats.renderersDrawn, 150);
    EXPECT_LE(stats.batches, 40) << stats.renderersDrawn << " renderers drawn";
}

}  // namespace
