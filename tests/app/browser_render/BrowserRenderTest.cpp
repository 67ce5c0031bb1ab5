// The category browser drawn offscreen on its real scene, bundles and files, every screen reached
// by taps: the loading screen, the featured list, the animals with a place highlighted, and the
// countries. Each is probed where its panel's frame is, on a card, on the chosen tab and where
// the globe is left uncovered. GLOBE_RENDER_KEEP=prefix keeps the pictures as
// prefix-<screen>.png (tools/docs/screenshots.sh makes the README's from them).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/AppComponents.h"
#include "app/browser/Load.h"
#include "app/browser/UIContro.h"
#include "app/globe/CamOp.h"
#include "app/startup/HostBridge.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UIRenderer.h"
#include "tests/support/BrowserSceneRender.h"
#include "tests/support/OffscreenGl.h"
#include "tests/support/SceneLookups.h"

using namespace engine;
namespace fs = std::filesystem;
using globe_test::kCard;
using globe_test::kFrame;
using globe_test::kH;
using globe_test::kSelected;
using globe_test::kW;
using globe_test::Near;
using globe_test::OnScreen;
using globe_test::Show;

namespace {

class BrowserRender : public globe_test::BrowserSceneRender {
protected:
    const char* ScratchName() const override { return "browser-render-test"; }
};

}  // namespace

TEST_F(BrowserRender, LoadingScreenThenThreeTabs) {
    ASSERT_TRUE(tw->LoadScene("EarthBrowser")) << tw->log().Joined();
    tw->Step(3);
    {
        Image img = Shot("browser_loading");
        // The sky's light blue at the top, the bar's white track across the middle below the title.
        Color32 sky = At(img, kW / 2.0f, kH - 20.0f);
        EXPECT_GT(sky.b, 200) << Show(sky);
        EXPECT_LT(sky.r, 160) << Show(sky);
        Rect bar = OnScreen(Canvas("LoadingPanel/Slider"));
        Color32 track = At(img, bar.x + bar.width - 12, bar.y + bar.height / 2);
        EXPECT_TRUE(Near(track, kCard, 8)) << Show(track);
    }
    Load* load = SceneObject::Find("Load")->GetComponent<Load>();
    for (int i = 0; i < 3000 && !load->done; ++i) {
        tw->Step();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    ASSERT_TRUE(load->done) << tw->log().Joined();
    CamOp::Intance->IsModleContinuousRotate = false;

    Tap("Canvas/EarthPanel/ExplainBtn");
    {
        Image img = Shot("browser_featured");
        Rect panel = OnScreen(Canvas("ExplainPanel"));
        Color32 frame = At(img, panel.x + 10, panel.y + panel.height / 3);
        EXPECT_TRUE(Near(frame, kFrame, 12)) << Show(frame);
        SceneObject* cell = UIContro::Instance->ListViewOf(0)->CellAt(0);
        ASSERT_NE(cell, nullptr);
        Rect card = OnScreen(cell);
        Color32 c = At(img, card.x + 6, card.y + card.height / 2);
        EXPECT_TRUE(Near(c, kCard, 6)) << Show(c);
        Rect tab = OnScreen(Canvas("ExplainPanel/TitleScroll View/Viewport/Content/Tab0"));
        Color32 chosen = At(img, tab.x + 10, tab.y + tab.height / 2);
        EXPECT_TRUE(Near(chosen, kSelected, 10)) << Show(chosen);
        // The globe keeps the rest of the screen: nothing of the panel past its edge.
        Color32 beyond = At(img, panel.x + panel.width + 40, kH / 2.0f);
        EXPECT_FALSE(Near(beyond, kFrame, 12)) << Show(beyond);
        EXPECT_LT(panel.width, kW / 2.9f) << "the panel stays within a third of the screen";
    }

    Tap("Canvas/ExplainPanel/TitleScroll View/Viewport/Content/Tab4");
    {
        SceneObject* cell = UIContro::Instance->ListViewOf(4)->CellAt(0);
        ASSERT_NE(cell, nullptr);
        Rect r = OnScreen(cell);
        ASSERT_TRUE(tw->Tap(Vector2{r.x + r.width / 2, r.y + r.height / 2}));
        tw->WaitFrames(150);  // the flight to the place
        Image img = Shot("browser_animals");
        Rect tab = OnScreen(Canvas("ExplainPanel/TitleScroll View/Viewport/Content/Tab4"));
        Color32 chosen = At(img, tab.x + 10, tab.y + tab.height / 2);
        EXPECT_TRUE(Near(chosen, kSelected, 10)) << Show(chosen);
        Rect old = OnScreen(Canvas("ExplainPanel/TitleScroll View/Viewport/Content/Tab0"));
        Color32 unchosen = At(img, old.x + 10, old.y + old.height / 2);
        EXPECT_TRUE(Near(unchosen, kCard, 6)) << Show(unchosen);
    }

    Tap("Canvas/ExplainPanel/TitleScroll View/Viewport/Content/Tab1");
    {
        Image img = Shot("browser_countries");
        SceneObject* content = Canvas("ExplainPanel/Lists/CountryScroll View/Viewport/Content");
        ASSERT_GT(content->childCount(), 1);
        SceneObject* row = content->GetChild(1);
        ASSERT_GT(row->childCount(), 0);
        Rect card = OnScreen(row->GetChild(0));
        Color32 c = At(img, card.x + 6, card.y + card.height / 2);
        EXPECT_TRUE(Near(c, kCard, 6)) << Show(c);
    }
}
