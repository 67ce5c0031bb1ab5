// The narration sidebar of a featured place with a model, and that model full screen, drawn
// offscreen on the category browser's real scene and bundles and reached by taps. Probed on the
// sidebar's frame, inside the small model's own view, on the icons of its buttons and over the
// full-screen model.
// GLOBE_RENDER_KEEP=prefix keeps the pictures as prefix-<screen>.png.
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
#include "app/viewer/SidebarPanel_3D.h"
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

class ViewerRender : public globe_test::BrowserSceneRender {
protected:
    const char* ScratchName() const override { return "viewer-render-test"; }
};

}  // namespace

namespace {
const Color32 kSmallBg{22, 63, 110, 255};  // the small model's own camera clears to this
const Color32 kModelBg{18, 58, 102, 255};  // the full-screen model's background
const Color32 kAccent{255, 119, 50, 255};
// The faces of saUI's round icons, at the bottom of each: the sound playing and stopped, the
// toggle to the picture (a green landscape) and to the model (a purple cube).
const Color32 kSoundOn{255, 119, 50, 255};
const Color32 kSoundOff{123, 135, 148, 255};
const Color32 kToPicture{52, 195, 142, 255};
const Color32 kToModel{142, 124, 240, 255};

// The colour of an icon near the bottom of its face, below the glyph on it.
Color32 IconFace(const Image& img, Rect r) {
    return img.GetPixel(int(r.x + r.width / 2), int(r.y + r.height * 0.15f));
}

// Whether anything but `bg` is drawn inside `r` (sampled on a grid).
bool DrawnIn(const Image& img, Rect r, Color32 bg) {
    for (int j = 1; j < 16; ++j)
        for (int i = 1; i < 16; ++i)
            if (!Near(img.GetPixel(int(r.x + r.width * i / 16), int(r.y + r.height * j / 16)), bg, 20)) return true;
    return false;
}
}  // namespace

TEST_F(ViewerRender, SidebarWithItsSmallModelThenTheModelFullScreen) {
    ASSERT_TRUE(tw->LoadScene("EarthBrowser")) << tw->log().Joined();
    Load* load = SceneObject::Find("Load")->GetComponent<Load>();
    for (int i = 0; i < 3000 && !load->done; ++i) {
        tw->Step();
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    ASSERT_TRUE(load->done) << tw->log().Joined();
    CamOp::Intance->IsModleContinuousRotate = false;
    const auto& featured = UIContro::Instance->RootModelOf(0).content.EarthExplainList;
    const EarthExplainList* withModel = nullptr;
    for (const auto& e : featured)
        if (!e.modelUrl.empty()) withModel = &e;
    ASSERT_NE(withModel, nullptr);
    SidebarPanel_3D::Instance()->Show(*withModel, 0);
    tw->WaitFrames(30);
    {
        Image img = Shot("viewer_sidebar");
        Rect panel = OnScreen(Canvas("SidebarPanel_3D"));
        Color32 frame = At(img, panel.x + 10, panel.y + panel.height / 3);
        EXPECT_TRUE(Near(frame, kFrame, 12)) << Show(frame);
        Rect area = OnScreen(Canvas("SidebarPanel_3D/ModelArea"));
        Color32 corner = At(img, area.x + 4, area.y + 4);
        EXPECT_TRUE(Near(corner, kSmallBg, 10)) << Show(corner);
        EXPECT_TRUE(DrawnIn(img, area, kSmallBg)) << "the small model shows in the picture's place";
        Color32 beyond = At(img, panel.x + panel.width + 40, kH / 2.0f);
        EXPECT_FALSE(Near(beyond, kSmallBg, 10)) << "its camera draws only there: " << Show(beyond);
        // The buttons wear their icons: the narration's (asked to play, it shows playing) and
        // the toggle's, which offers the picture while the model shows.
        Color32 sound = IconFace(img, OnScreen(Canvas("SidebarPanel_3D/SoundButton")));
        EXPECT_TRUE(Near(sound, kSoundOn, 16)) << Show(sound);
        Color32 toggle = IconFace(img, OnScreen(Canvas("SidebarPanel_3D/ImgBtn")));
        EXPECT_TRUE(Near(toggle, kToPicture, 16)) << Show(toggle);
    }
    // Paused, and the picture in the model's place: both icons turn.
    Tap("Canvas/SidebarPanel_3D/SoundButton", 2);
    Tap("Canvas/SidebarPanel_3D/ImgBtn", 2);
    {
        Image img = Shot("viewer_sidebar_picture");
        Color32 sound = IconFace(img, OnScreen(Canvas("SidebarPanel_3D/SoundButton")));
        EXPECT_TRUE(Near(sound, kSoundOff, 16)) << Show(sound);
        Color32 toggle = IconFace(img, OnScreen(Canvas("SidebarPanel_3D/ImgBtn")));
        EXPECT_TRUE(Near(toggle, kToModel, 16)) << Show(toggle);
        for (const char* step : {"UpperBtn", "NextBtn"}) {
            Color32 c = IconFace(img, OnScreen(Canvas(std::string("SidebarPanel_3D/") + step)));
            EXPECT_GT(c.b, 200) << step << " " << Show(c);
            EXPECT_LT(c.r, 130) << step << " " << Show(c);
        }
    }
    Tap("Canvas/SidebarPanel_3D/ImgBtn", 2);
    Tap("Canvas/SidebarPanel_3D/Full_screenBtn");
    {
        Image img = Shot("viewer_model");
        Color32 corner = At(img, kW * 0.3f, 8);
        EXPECT_TRUE(Near(corner, kModelBg, 10)) << Show(corner);
        EXPECT_TRUE(DrawnIn(img, Rect{kW * 0.3f, kH * 0.1f, kW * 0.4f, kH * 0.8f}, kModelBg)) << "the model is there";
        Rect back = OnScreen(Canvas("ModelPanel/BackBtn"));
        Color32 b = At(img, back.x + back.width / 2, back.y + 10);
        EXPECT_TRUE(Near(b, kAccent, 12)) << Show(b);
        // No narration came in this test (no audio storage is set): the model's sound button
        // shows it stopped.
        Color32 sound = IconFace(img, OnScreen(Canvas("ModelPanel/Play_StopBtn")));
        EXPECT_TRUE(Near(sound, kSoundOff, 16)) << Show(sound);
    }
}
