// The category browser drawn offscreen on its real scene, bundles and files, every screen reached
// by taps: the loading screen, the featured list, the animals with a place highlighted, the
// countries, and a word typed into the search box and answered by the real content service.
// Each is probed where its panel's frame is, on a card, on the chosen tab and where the globe is
// left uncovered. GLOBE_RENDER_KEEP=prefix keeps the pictures as prefix-<screen>.png
// (tools/docs/screenshots.sh makes the README's first four from them).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/AppComponents.h"
#include "app/browser/Load.h"
#include "app/browser/SearchBtn.h"
#include "app/browser/UIContro.h"
#include "app/globe/CamOp.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/net/Network.h"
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
#include "engine/ui/Text.h"
#include "engine/ui/UIRenderer.h"
#include "server/ContentService.h"
#include "tests/support/BrowserSceneRender.h"
#include "tests/support/LocalService.h"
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
    // Frames with a little real time between them, for the loads and the service's answers.
    template <class Pred>
    bool StepUntil(Pred done, int frames = 3000) {
        for (int i = 0; i < frames; ++i) {
            tw->Step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return false;
    }
    // Whether some pixel in `r` (sampled every 2 pixels) is of the light text the panel writes
    // on its deep blue.
    static bool LightTextIn(const Image& img, Rect r) {
        for (float y = r.y + 1; y < r.y + r.height - 1; y += 2)
            for (float x = r.x + 1; x < r.x + r.width - 1; x += 2) {
                Color32 c = img.GetPixel(int(x), int(y));
                if (c.r > 170 && c.g > 170 && c.b > 170) return true;
            }
        return false;
    }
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

TEST_F(BrowserRender, ASearchResultInItsTwoGroups) {
    // The packaged category files served by the real content service, which answers the search.
    globe_server::ServiceOptions options;
    options.streamingDir = Paths::PackagedDataDir() / "streaming";
    options.logRequests = false;
    globe_server::ContentService service(options);
    globe_test::LocalService svc;
    service.Mount(svc.server);
    svc.Start();
    ViewSettings::Current().categoryBase = svc.Base();
    Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
    ASSERT_TRUE(tw->LoadScene("EarthBrowser")) << tw->log().Joined();
    Load* load = SceneObject::Find("Load")->GetComponent<Load>();
    ASSERT_TRUE(StepUntil([&] { return load->done && UIContro::Instance->answered.size() == 12; }))
        << tw->log().Joined();
    CamOp::Intance->IsModleContinuousRotate = false;

    Tap("Canvas/EarthPanel/ExplainBtn");
    {
        Image before = Shot("search_before");
        EXPECT_TRUE(LightTextIn(before, OnScreen(Canvas("ExplainPanel/CountText"))))
            << "the featured list shows its count";
    }

    // A child types a word found in two countries and two places, and taps the search button.
    ASSERT_TRUE(tw->Tap("Canvas/ExplainPanel/InputField"));
    ASSERT_TRUE(tw->Type("加拉"));
    ASSERT_TRUE(tw->Tap("Canvas/ExplainPanel/SearchBtn"));
    SearchBtn* search = SearchBtn::Instance;
    ASSERT_TRUE(StepUntil([&] { return !search->attractions.empty(); }, 600)) << tw->log().Joined();
    tw->WaitFrames(30);
    Image img = Shot("search_result");
    // Title, a row of countries, the places' bar, a row of places.
    SceneObject* content = search->ParentTran->gameObject();
    ASSERT_EQ(content->childCount(), 4);
    ASSERT_EQ(content->GetChild(1)->childCount(), 2);
    ASSERT_EQ(content->GetChild(3)->childCount(), 2);
    for (int title : {0, 2}) {
        SceneObject* text = content->GetChild(title)->FindChild("Text");
        EXPECT_EQ(text->GetComponent<engine::Text>()->text(), title == 0 ? "国家" : "景点");
        EXPECT_TRUE(LightTextIn(img, OnScreen(text))) << "the title is written: " << title;
    }
    for (int row : {1, 3})
        for (SceneObject* cell : {content->GetChild(row)->GetChild(0), content->GetChild(row)->GetChild(1)}) {
            Rect card = OnScreen(cell);
            Color32 c = At(img, card.x + 6, card.y + card.height / 2);
            EXPECT_TRUE(Near(c, kCard, 6)) << "row " << row << " " << Show(c);
            // Its picture: something other than the card's white in its middle.
            Rect pic = OnScreen(cell->FindChild("Image"));
            Color32 p = At(img, pic.x + pic.width / 2, pic.y + pic.height / 2);
            EXPECT_FALSE(Near(p, kCard, 6)) << "row " << row << " " << Show(p);
        }
    // The count line is emptied while results show (they take its place with the tabs'), and
    // the globe keeps the rest of the screen.
    EXPECT_EQ(Canvas("ExplainPanel/CountText")->GetComponent<engine::Text>()->text(), "");
    EXPECT_FALSE(Canvas("ExplainPanel/TitleScroll View")->activeSelf());
    Rect panel = OnScreen(Canvas("ExplainPanel"));
    Color32 beyond = At(img, panel.x + panel.width + 40, kH / 2.0f);
    EXPECT_FALSE(Near(beyond, kFrame, 12)) << Show(beyond);

    // A place found, tapped: the camera flies to it and its pop-up shows its name and cover.
    Rect tiger = OnScreen(content->GetChild(3)->GetChild(1));
    ASSERT_TRUE(tw->Tap(Vector2{tiger.x + tiger.width / 2, tiger.y + tiger.height / 2}));
    SceneObject* pop = Canvas("PopPanel");
    ASSERT_TRUE(StepUntil([&] { return pop->activeSelf(); }, 600));
    tw->WaitFrames(10);
    Image shown = Shot("search_popup");
    EXPECT_EQ(Canvas("PopPanel/Name")->GetComponent<engine::Text>()->text(), search->attractions[1].name);
    Rect card = OnScreen(pop);
    Color32 edge = At(shown, card.x + 8, card.y + card.height / 2);
    EXPECT_TRUE(Near(edge, kCard, 6)) << Show(edge);
    Rect pic = OnScreen(Canvas("PopPanel/Image"));
    Color32 middle = At(shown, pic.x + pic.width / 2, pic.y + pic.height / 2);
    EXPECT_FALSE(Near(middle, kCard, 6)) << "the cover is drawn: " << Show(middle);
}
