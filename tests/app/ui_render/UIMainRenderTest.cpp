// The main UI drawn offscreen on the globe scene as it ships: the real scene files, the packaged
// content, the narration served from a copy of the packaged audio storage on 127.0.0.1, null-device
// audio that advances with the frames, and every screen reached by taps through the input feed.
// Each screen is probed where its side panel is (the frame's deep blue), where the globe is left
// uncovered, and, for the detail, inside the lit lyric line as the text layout places it.
// GLOBE_RENDER_KEEP=prefix keeps the pictures as prefix-<screen>.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppComponents.h"
#include "app/audio/AudioManager.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthPoints.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "app/ui/CanvasOverlay.h"
#include "app/ui/SpriteGif.h"
#include "app/ui/UIMain.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRenderer.h"
#include "tests/engine/assets/AssetTestServer.h"
#include "tests/support/FixedSky.h"
#include "tests/support/Interaction.h"
#include "tests/support/OffscreenGl.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/SceneLookups.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
constexpr int kW = 1280, kH = 720;
// The panels' frame (#0E2A52 at 95 %) over whatever lies beneath, and the lit lyric line.
const Color32 kFrame{14, 42, 82, 255};
const Color32 kAccent{255, 119, 50, 255};

GraphicsContext& Gl() {
    return globe_test::OffscreenGl(kW, kH);
}

bool Near(Color32 a, Color32 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

struct ScreenRect {
    float x0, y0, x1, y1;
    bool Contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

ScreenRect OnScreen(SceneObject* o) {
    Vector3 c[4];
    RectTransform::Of(o)->GetWorldCorners(c);
    return {std::min(c[0].x, c[2].x), std::min(c[0].y, c[2].y), std::max(c[0].x, c[2].x), std::max(c[0].y, c[2].y)};
}

// Where each of a label's glyphs lies on the screen, from its layout: its pen advance across,
// its line's height down from the line's top; `lit` tells the glyphs of `colour` from the rest.
struct GlyphBox {
    ScreenRect box;
    bool lit;
};
std::vector<GlyphBox> GlyphBoxes(Text& text, Color32 colour) {
    const TextLayoutResult& lay = text.layout();
    const Rect r = RectTransform::Of(text.gameObject())->rect();
    const ScreenRect s = OnScreen(text.gameObject());
    const float sx = (s.x1 - s.x0) / r.width, sy = (s.y1 - s.y0) / r.height;
    std::vector<GlyphBox> out;
    for (const LaidGlyph& g : lay.glyphs) {
        if (g.codepoint == ' ') continue;
        const LaidLine& line = lay.lines[size_t(g.line)];
        const ScreenRect box{s.x0 + g.x * sx, s.y1 + (line.top - line.height) * sy, s.x0 + (g.x + g.advance) * sx,
                             s.y1 + line.top * sy};
        out.push_back({box, g.color.r == colour.r && g.color.g == colour.g && g.color.b == colour.b});
    }
    return out;
}

class UIMainRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Gl().hasGL()) GTEST_SKIP() << "no GL ES 3 context could be created here";
        Gl().MakeCurrent();
        RegisterAppComponents();
        tw = std::make_unique<TestWorld>();
        lookups = std::make_unique<globe_test::RecordSceneLookups>();
        Screen::width = kW;
        Screen::height = kH;
        scratch = fs::path(GLOBE_TEST_BINARY_DIR) / "ui-render-test" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(scratch);
        Paths::SetWritableDataDir(scratch / "writable");
        Assets::SetCacheFolder(scratch / "cache");
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        HostBridge::Install(std::make_shared<RecordingHostBridge>());
        fs::create_directories(scratch / "store");
        fs::create_directory_symlink(fs::absolute(fs::path(GLOBE_TEST_DATA_DIR) / "audioAndlrc"),
                                     scratch / "store" / "audioAndlrc");
        server = std::make_unique<assets_test::FolderServer>(scratch / "store");
        ViewSettings::Current().audioBase = server->Base() + "/audioAndlrc";
        pipeline = RenderPipeline::Create(Gl());
        ASSERT_TRUE(pipeline->isGL());
        RenderPipeline::Install(tw->world());
        UIRenderer::Install();
        InstallWebPump(tw->world());
        globe_test::FixSky();
        ASSERT_TRUE(tw->LoadScene("Earth1.1")) << tw->log().Joined();
        mm = MainManager::Instance;
        ASSERT_NE(mm, nullptr);
        ASSERT_TRUE(StepUntil([&] { return mm->loadDone || mm->loadFailed; }));
        ASSERT_TRUE(mm->loadDone) << tw->log().Joined();
        ui = UIMain::Instance;
        ASSERT_NE(ui, nullptr);
        // A still globe, so what lies under a probe does not move between frames.
        CamOp::Intance->IsModleContinuousRotate = false;
    }
    void TearDown() override {
        if (tw) tw->world().DestroyAllRoots();
        lookups.reset();
        tw.reset();
        pipeline.reset();
        WebClient::Default().CloseIdleConnections();
        server.reset();
        HostBridge::Install(nullptr);
    }

    template <class Pred>
    bool StepUntil(Pred done, int maxFrames = 3000) {
        for (int i = 0; i < maxFrames; ++i) {
            tw->Step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return false;
    }
    void ChooseTopic(const char* button) {
        ASSERT_TRUE(Succeeded(tw->Tap("UIMain/btnMenuTopic")));
        ASSERT_TRUE(Succeeded(tw->Tap(std::string("UIMain/panelTopic/bg/") + button)));
        tw->WaitFrames(40);  // the slides take 0.3 s
    }
    void TapText(const char* text, int frames = 40) {
        ASSERT_TRUE(Succeeded(tw->TapText(text))) << tw->log().Joined();
        tw->WaitFrames(frames);
    }
    Image Shot(const char* name) {
        Image img;
        EXPECT_TRUE(pipeline->ReadScreen(img));
        if (const char* keep = std::getenv("GLOBE_RENDER_KEEP")) {
            std::string err;
            img.SavePng(std::string(keep) + "-" + name + ".png", err);
        }
        return img;
    }

    // The same frame without any canvas: the 3D scene alone; with `withoutGlobe` also without
    // the globe's meshes (its surface and layers; markers, lines and labels stay).
    Image Bare(bool withoutGlobe) {
        std::vector<Canvas*> canvases;
        for (const auto& root : tw->world().roots()) root->GetComponentsInChildren(canvases);
        std::vector<MeshRenderer*> globe;
        if (withoutGlobe) EarthPoints::Instance->gameObject()->GetComponentsInChildren(globe);
        for (Canvas* c : canvases) c->SetEnabled(false);
        for (MeshRenderer* r : globe) r->SetEnabled(false);
        tw->Step();
        Image img;
        EXPECT_TRUE(pipeline->ReadScreen(img));
        for (Canvas* c : canvases) c->SetEnabled(true);
        for (MeshRenderer* r : globe) r->SetEnabled(true);
        tw->Step();
        return img;
    }

    // The side panel in its frame colour just inside its left and bottom edges (clear of its
    // rounded corners and its cards), and the globe where the camera looks at its middle: the
    // globe is under that point and the UI leaves its picture as the 3D scene alone draws it.
    void ExpectPanelAndGlobe(const Image& img) {
        const ScreenRect panel = OnScreen(ui->panelList->FindChild("bg"));
        EXPECT_GT(panel.x0, kW / 2) << "the panel stays at the right edge";
        EXPECT_LT(panel.x1, kW) << "and clear of it";
        const int midY = int((panel.y0 + panel.y1) / 2);
        for (auto [x, y] :
             {std::pair{int(panel.x0) + 6, midY}, std::pair{int((panel.x0 + panel.x1) / 2), int(panel.y0) + 6}}) {
            const Color32 c = img.GetPixel(x, y);
            EXPECT_TRUE(Near(c, kFrame, 14)) << "the frame at " << x << "," << y << ": " << c;
        }
        Camera* cam = Camera::main();
        ASSERT_NE(cam, nullptr);
        SceneObject* earth = EarthPoints::Instance->gameObject();
        const Vector3 centre = cam->WorldToScreenPoint(earth->transform().position());
        ASSERT_TRUE(centre.x >= 0 && centre.x < kW && centre.y >= 0 && centre.y < kH) << centre.x << "," << centre.y;
        ASSERT_FALSE(panel.Contains(centre.x, centre.y)) << "the globe's middle is not under the panel";
        const Image bare = Bare(false), empty = Bare(true);
        const int x = int(centre.x), y = int(centre.y);
        const Color32 g = img.GetPixel(x, y), b = bare.GetPixel(x, y), e = empty.GetPixel(x, y);
        EXPECT_TRUE(Near(g, b, 6)) << "the globe " << b << " under the UI's " << g;
        EXPECT_FALSE(Near(b, e, 20)) << "the globe " << b << " draws over the space behind it " << e;
    }

    std::unique_ptr<TestWorld> tw;
    std::unique_ptr<globe_test::RecordSceneLookups> lookups;
    std::unique_ptr<assets_test::FolderServer> server;
    std::unique_ptr<RenderPipeline> pipeline;
    fs::path scratch;
    MainManager* mm = nullptr;
    UIMain* ui = nullptr;
};

TEST_F(UIMainRender, EachTopicShowsItsListInTheFrameBesideTheGlobe) {
    struct Case {
        const char* screen;
        const char* topic;
        const char* category;  // none: the topic opens its list itself
    } cases[] = {
        {"knowledge", "btnKn", "动物"},
        {"scenery", "btnSc", "自然奇观"},
        {"routes", "btnLine", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        ChooseTopic(c.topic);
        if (c.category) TapText(c.category);
        // The first route plays with the side list put away; its end button brings it back.
        if (ui->_btnEndAni->activeSelf()) {
            ASSERT_TRUE(Succeeded(tw->Tap(ui->_btnEndAni->GetPath())));
            // The ended route lays its picture over the screen; what is measured here is the
            // list's frame over the bare globe.
            tw->WaitFrames(2);
            CanvasOverlay::Instance->rawImage->SetEnabled(false);
        }
        tw->WaitFrames(60);  // the topic's tip has gone
        ASSERT_TRUE(ui->IsPanelExpand());
        ExpectPanelAndGlobe(Shot(c.screen));
    }
}

TEST_F(UIMainRender, ADetailShowsItsLitLyricLineInTheAccent) {
    ChooseTopic("btnKn");
    TapText("动物");
    TapText("孟加拉虎", 3);
    ASSERT_TRUE(ui->isDetailOn());
    AudioManager* am = AudioManager::Instance;
    ASSERT_NE(am, nullptr);
    ASSERT_TRUE(StepUntil([&] { return ui->lyric->GetItems().size() >= 2; })) << tw->log().Joined();
    // Into the second line, so the highlight has moved off the first.
    const float second = ui->lyric->GetItems()[1].mTimestamp / 1000.0f;
    ASSERT_TRUE(StepUntil([&] { return am->GetItemPos() > second + 0.3f; }, 1200));
    tw->WaitFrames(8);
    Text& body = *ui->_detailText;
    ASSERT_NE(body.text().find("<color=#FF7732>" + ui->lyric->GetItems()[1].mText), std::string::npos) << body.text();
    const Image img = Shot("detail");
    ExpectPanelAndGlobe(img);

    // The accent's strokes inside the lit line's glyphs, and none inside the other lines'.
    const ScreenRect panel = OnScreen(ui->panelList->FindChild("bg"));
    int litGlyphs = 0, accentLit = 0, accentPlain = 0;
    for (const GlyphBox& g : GlyphBoxes(body, kAccent)) {
        if (g.lit) {
            ++litGlyphs;
            EXPECT_TRUE(panel.Contains(g.box.x0, g.box.y0) && panel.Contains(g.box.x1, g.box.y1))
                << "the lit line is scrolled into the panel";
        }
        if (!panel.Contains(g.box.x0, g.box.y0) || !panel.Contains(g.box.x1, g.box.y1)) continue;
        for (int x = int(g.box.x0) + 1; x < int(g.box.x1); ++x)
            for (int y = int(g.box.y0) + 1; y < int(g.box.y1); ++y)
                (g.lit ? accentLit : accentPlain) += Near(img.GetPixel(x, y), kAccent, 30);
    }
    ASSERT_GT(litGlyphs, 0) << "no glyph of the lit line in the layout";
    EXPECT_GT(accentLit, 4 * litGlyphs) << "strokes of the accent inside the lit line";
    EXPECT_LE(accentPlain, 2) << "the accent stays on the lit line";
}

// The player's loop as it runs between a person's touches: after each frame it sleeps for as
// long as the world allows, and the next frame's clock takes the sleep in.
struct IdleRun {
    int frames = 0, drawn = 0, partial = 0;
};
IdleRun RunIdle(TestWorld& tw, RenderPipeline& pipeline, double seconds) {
    IdleRun run;
    for (const double end = Time::unscaledTime + seconds; Time::unscaledTime < end;) {
        const double sleep = tw.world().IdleSleepSeconds(TestWorld::kFrame);
        tw.Step(1, sleep > 0 ? float(sleep) : TestWorld::kFrame);
        ++run.frames;
        run.drawn += pipeline.lastFrameDrawn();
        run.partial += pipeline.lastFrameDrawn() && pipeline.stats().partial;
    }
    return run;
}

// The spin stopped by a tap, nothing moves but the animated markers: the loop wakes only on
// their step clock, and every wake draws just their rectangles. The selected route's icon
// animation (started while the route panel is put away) and the narration progress tick (with
// nothing playing) keep no frame coming; the icon still animates once its panel shows.
TEST_F(UIMainRender, AStillGlobeWakesTheLoopOnlyOnTheMarkersStepClock) {
    CamOp::Intance->IsModleContinuousRotate = true;
    ASSERT_TRUE(Succeeded(tw->Tap(Vector2(1150, 100))));  // right of the globe, below the panels
    ASSERT_FALSE(CamOp::Intance->IsModleContinuousRotate) << "a tap stops the spin";
    tw->WaitFrames(120);
    ASSERT_FALSE(ui->listLine.empty());
    SceneObject* icon = ui->listLine[0]->FindChild("btnPlay");
    ASSERT_NE(icon, nullptr);
    ASSERT_FALSE(icon->activeInHierarchy()) << "the route panel is put away";
    ASSERT_TRUE(ui->_routineAniSprite.IsRunning()) << "the selected route's icon animation has started";
    ASSERT_TRUE(ui->IsInvoking("UpdateAudioProgress"));

    const int seconds = 4;
    const IdleRun still = RunIdle(*tw, *pipeline, seconds);
    EXPECT_NEAR(still.frames, seconds * SpriteGif::StepsPerSecond, 1) << "one wake per tick of the step clock";
    EXPECT_EQ(still.drawn, still.frames) << "a wake that draws nothing is a wake for nothing";
    EXPECT_EQ(still.partial, still.drawn) << "each tick redraws only the markers' rectangles";

    // The routes: the first one plays with the list put away; its end button brings the list
    // back, with the selected route's icon animating on its own 0.04 s beat.
    ChooseTopic("btnLine");
    ASSERT_TRUE(Succeeded(tw->Tap("UIMain/btnEndAni"))) << tw->log().Joined();
    tw->WaitFrames(40);
    ASSERT_TRUE(icon->activeInHierarchy());
    auto* image = icon->GetComponent<UIImage>();
    ASSERT_NE(image, nullptr);
    const auto before = image->sprite();
    const IdleRun shown = RunIdle(*tw, *pipeline, 0.5);
    EXPECT_NE(image->sprite(), before) << "the shown icon animates";
    EXPECT_GE(shown.frames, 10) << "and wakes the loop for its frames";
}

// A narration that plays moves its time and slider ten times a second, so its progress tick
// wakes the idle loop; paused, the tick has nothing to do and wakes nothing.
TEST_F(UIMainRender, APlayingNarrationWakesTheIdleLoopForItsProgressAndAPausedOneDoesNot) {
    ChooseTopic("btnKn");
    TapText("动物");
    TapText("孟加拉虎", 3);
    ASSERT_TRUE(ui->isDetailOn());
    AudioManager* am = AudioManager::Instance;
    ASSERT_NE(am, nullptr);
    ASSERT_TRUE(StepUntil([&] { return am->IsItemPlaying() && am->GetItemPos() > 0.5f; }, 1200)) << tw->log().Joined();
    // The picked marker's pulse runs every frame; without it the tick is the clock that counts.
    mm->StopImgScale();
    Text* elapsed = ui->panelDetail->FindChild("Slider/txtLeft")->GetComponent<Text>();
    ASSERT_NE(elapsed, nullptr);
    const std::string before = elapsed->text();
    const int seconds = 2;
    const IdleRun playing = RunIdle(*tw, *pipeline, seconds);
    EXPECT_GE(playing.frames, seconds * 9) << "the progress tick wakes the loop while the narration plays";
    EXPECT_LT(playing.frames, seconds * 40) << "but it does not keep every frame";
    EXPECT_NE(elapsed->text(), before) << "and the time shown moves on";

    ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelList/bg/panelDetail/btnPlay")));
    tw->WaitFrames(30);
    ASSERT_FALSE(am->IsItemPlaying());
    mm->StopImgScale();
    const std::string paused = elapsed->text();
    const IdleRun still = RunIdle(*tw, *pipeline, seconds);
    // The markers' steps, and a tick or two while what it shows settles on the pause.
    EXPECT_LE(still.frames, seconds * SpriteGif::StepsPerSecond + 4) << "paused, the tick wakes nothing";
    EXPECT_EQ(elapsed->text(), paused);
}

}  // namespace

// Left alone after a tap on empty space, the globe draws a frame only on the animated markers'
// step clock, and each such frame redraws only rectangles around those markers; between the
// ticks nothing is due, so the player's loop may sleep. The partial frames leave the window
// as a whole redraw would, UI included, on the multisampled screen the player draws on.
TEST_F(UIMainRender, AStillGlobeRedrawsOnlyItsAnimatedMarkersOnTheStepClock) {
    ASSERT_GT(pipeline->device().screenSamples(), 1);
    ASSERT_TRUE(Succeeded(tw->Tap(Vector2(1150, 100))));  // right of the globe, below the panels
    tw->WaitFrames(120);
    Camera* cam = Camera::main();
    ASSERT_NE(cam, nullptr);
    std::vector<SpriteGif*> gifs;
    for (const auto& root : tw->world().roots()) root->GetComponentsInChildren(gifs);
    std::vector<Vector3> markers;
    for (SpriteGif* g : gifs)
        if (g->isActiveAndEnabled() && g->play) markers.push_back(cam->WorldToScreenPoint(g->transform().position()));
    ASSERT_FALSE(markers.empty()) << "no animated marker shows";

    const int seconds = 3;
    int drawn = 0, partial = 0, sleepable = 0, afterTick = 0;
    bool justDrew = false;
    for (int f = 0; f < 60 * seconds; ++f) {
        tw->Step();
        if (justDrew) {
            // The frame after a tick: nothing waits on every frame, so the loop may sleep.
            ++afterTick;
            const double wake =
                tw->world().routines().SecondsUntilNextWork(Time::time, Time::unscaledTime, Time::timeScale);
            if (wake > 0 && TweenManager::Default().ActiveCount() == 0) ++sleepable;
        }
        justDrew = pipeline->lastFrameDrawn();
        if (!justDrew) continue;
        ++drawn;
        if (!pipeline->stats().partial) continue;
        ++partial;
        EXPECT_LT(pipeline->stats().redrawnPixels, 0.3f * kW * kH);
        for (const Rect& r : pipeline->dirtyRects()) {
            bool holdsMarker = false;
            for (const Vector3& m : markers)
                holdsMarker |= m.x >= r.xMin() && m.x <= r.xMax() && m.y >= r.yMin() && m.y <= r.yMax();
            EXPECT_TRUE(holdsMarker) << "a rectangle at " << r.x << ", " << r.y << " holds no animated marker";
        }
    }
    EXPECT_EQ(drawn, seconds * SpriteGif::StepsPerSecond) << "one frame per tick of the step clock";
    EXPECT_GE(partial, drawn - 1) << "only the first may redraw the whole frame";
    EXPECT_EQ(sleepable, afterTick);

    Image partialShot = Shot("still-partial");
    pipeline->Invalidate();
    tw->Step();
    ASSERT_TRUE(pipeline->lastFrameDrawn());
    Image whole = Shot("still-whole");
    ASSERT_EQ(whole.pixels.size(), partialShot.pixels.size());
    // Dithering aside (a step of 12), and but for a few pixels on shapes' edges, which the
    // rasterizer may round the other way inside a scissor: a marker left with a stale picture
    // differs in hundreds.
    const int differ = globe_test::CountDifferingPixels(whole, partialShot);
    EXPECT_LE(differ, 20) << "the partial frames left the window unlike a whole redraw";
}
