// The model view on the globe scene as it ships: the real scene files and packaged content, the
// narration, music and lyric files served by a real HTTP server on 127.0.0.1 from the packaged
// audio storage, null-device audio that advances with the frames, a null renderer (for the
// ambient-occlusion flag), and every control pressed through the real input feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/AudioManager.h"
#include "app/globe/CamOp.h"
#include "app/globe/CamRotateControl.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/ui/CanvasOverlay.h"
#include "app/ui/UI3D.h"
#include "app/ui/UIMain.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraPathRig.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/engine/assets/AssetTestServer.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Everything opening the model view may change, read off the running scene.
struct ViewState {
    CameraClearFlags clear;
    bool director, rotate, globeCamera, globe, mainUI, moon, panel, modelLight, postProcessing, ao, routeOverlay;
    bool operator==(const ViewState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ViewState& s) {
    return os << "clear " << int(s.clear) << " director " << s.director << " rotate " << s.rotate << " globeCamera "
              << s.globeCamera << " globe " << s.globe << " mainUI " << s.mainUI << " moon " << s.moon << " panel "
              << s.panel << " modelLight " << s.modelLight << " postProcessing " << s.postProcessing << " ao " << s.ao
              << " routeOverlay " << s.routeOverlay;
}

class ModelView : public ::testing::Test {
protected:
    void SetUp() override {
        g.Prepare("ui-3d-test");
        fs::create_directories(g.scratch / "store");
        fs::create_directory_symlink(fs::absolute(fs::path(GLOBE_TEST_DATA_DIR) / "audioAndlrc"),
                                     g.scratch / "store" / "audioAndlrc");
        server = std::make_unique<assets_test::FolderServer>(g.scratch / "store");
        ViewSettings::Current().audioBase = server->Base() + "/audioAndlrc";
        pipeline = RenderPipeline::CreateNull();
        RenderPipeline::Install(g.tw->world());
        ASSERT_TRUE(g.Load());
        mm = g.mm;
        ui = g.ui;
        am = AudioManager::Instance;
        ASSERT_TRUE(am && mm->uI3D && UI3DAni::Instance);
        panel = mm->uI3D.get();
        camera = Camera::main();
        ASSERT_NE(camera, nullptr);
        rotate = camera->gameObject()->GetComponent<CamRotateControl>();
        ASSERT_NE(rotate, nullptr);
    }
    void TearDown() override {
        g.tw->world().DestroyAllRoots();
        pipeline.reset();
        server.reset();
    }

    TestWorld& tw() { return *g.tw; }
    ViewState State() const {
        auto active = [](SceneObject* o) { return o && o->activeSelf(); };
        return {camera->clearFlags,
                camera->gameObject()->GetComponent<CameraDirector>()->enabled(),
                rotate->enabled(),
                active(CamOp::Intance->gameObject()),
                active(mm->earth.get()),
                active(ui->gameObject()),
                active(mm->goMoon.get()),
                active(panel->gameObject()),
                active(mm->modelLight.get()),
                active(mm->postProcessing.get()),
                pipeline->features()[1]->isActive(),
                active(CanvasOverlay::Instance->gameObject())};
    }
    SceneObject* Bubble() const { return panel->txtContent->transform().parent()->gameObject(); }
    std::string SpriteOf(const char* path) const {
        auto* img = panel->gameObject()->FindChild(path)->GetComponent<UIImage>();
        return img->sprite() ? img->sprite()->name : "<none>";
    }
    AudioSource& Channel(AudioSourceComponent* c) const { return c->source(); }
    bool Plays(AudioSourceComponent* c, const std::string& clip) const {
        AudioSource& s = Channel(c);
        return s.clip && s.clip->name == clip && s.IsPlaying();
    }
    SceneObject* Model(const char* key) const { return mm->modelParent->gameObject()->FindChildOptional(key); }
    bool OverlayShown() const { return UI3DAni::Instance->gameObject()->activeSelf(); }

    void ChooseTopic(const char* button) {
        ASSERT_TRUE(Succeeded(tw().Tap("UIMain/btnMenuTopic")));
        ASSERT_TRUE(Succeeded(tw().Tap(std::string("UIMain/panelTopic/bg/") + button)));
        tw().WaitFrames(30);
    }
    // Routes topic, its 3D button, then the tile.
    void OpenFromTheThreeDList(const char* name) {
        ChooseTopic("btnLine");
        // The first route plays with the side list put away; its end button brings it back.
        ASSERT_TRUE(Succeeded(tw().Tap("UIMain/btnEndAni")));
        tw().WaitFrames(30);
        ASSERT_TRUE(Succeeded(tw().Tap("UIMain/panelList/bg/panelLine/btn3D")));
        tw().WaitFrames(30);
        ASSERT_TRUE(Succeeded(tw().TapText(name)));
    }
    // What the child sees at the end of every frame: the panel, the overlay, the model.
    struct Seen {
        bool panel, overlay, placed;
    };
    void Watch(const char* key) {
        seen.clear();
        const std::string k = key;
        hook = g.tw->world().AddPhaseHook(FramePhase::Render, [this, k] {
            SceneObject* m = Model(k.c_str());
            seen.push_back({panel->gameObject()->activeSelf(), OverlayShown(), m && m->activeSelf()});
        });
    }
    // From the frame the view opens the overlay shows, until the frame the model is in place.
    void ExpectOverlayUntilPlaced(const char* key) {
        ASSERT_TRUE(g.StepUntil([&] { return Model(key) && Model(key)->activeSelf(); }, 600)) << tw().log().Joined();
        g.tw->world().RemovePhaseHook(hook);
        int loading = 0;
        for (size_t i = 0; i < seen.size(); ++i) {
            if (!seen[i].panel) continue;
            EXPECT_EQ(seen[i].overlay, !seen[i].placed) << "frame " << i;
            loading += !seen[i].placed;
        }
        EXPECT_GT(loading, 0) << "the model took no frame to come";
        EXPECT_EQ(UI3DAni::Instance->slider->value(), 1.0f);
    }

    globe_test::GlobeScene g;
    std::unique_ptr<assets_test::FolderServer> server;
    std::unique_ptr<RenderPipeline> pipeline;
    MainManager* mm = nullptr;
    UIMain* ui = nullptr;
    AudioManager* am = nullptr;
    UI3D* panel = nullptr;
    Camera* camera = nullptr;
    CamRotateControl* rotate = nullptr;
    std::vector<Seen> seen;
    int hook = 0;
};

TEST_F(ModelView, AThreeDListModelBringsItsOwnNarrationAndMusicAndBackStopsThemAndRestoresTheGlobe) {
    const ViewState globe = State();
    EXPECT_EQ(globe, (ViewState{CameraClearFlags::Skybox, true, false, true, true, true, true, false, false, true,
                                false, true}));

    Watch("FG_AFETT");
    OpenFromTheThreeDList("埃菲尔铁塔");
    // The switch happens on the tap; the model comes later.
    EXPECT_EQ(State(), (ViewState{CameraClearFlags::SolidColor, false, true, false, false, false, false, true, true,
                                  false, true, false}));
    EXPECT_TRUE(rotate->IsModleContinuousRotate);
    EXPECT_EQ(rotate->velocityY, 20.0f);
    EXPECT_GT(rotate->distance, 29.0f) << "swinging in from 60";
    EXPECT_EQ(panel->txtName->text(), "埃菲尔铁塔");
    EXPECT_FALSE(Bubble()->activeSelf());
    ExpectOverlayUntilPlaced("FG_AFETT");
    EXPECT_EQ(Model("FG_AFETT")->transform().localPosition, Vector3(0, -4, 0));
    tw().WaitFrames(50);
    EXPECT_EQ(rotate->distance, 29.0f);

    // Its own narration and item music.
    ASSERT_TRUE(g.StepUntil([&] { return Plays(am->asItem, "fg_afett_zh.mp3"); })) << tw().log().Joined();
    EXPECT_EQ(am->explainId, 4001);
    ASSERT_TRUE(g.StepUntil([&] { return Plays(am->asItemBg, "music_3d.mp3"); })) << tw().log().Joined();
    ASSERT_TRUE(g.StepUntil([&] { return panel->lyric->GetItems().size() == 3; })) << tw().log().Joined();
    const std::string first = panel->lyric->GetItems()[0].mText;
    // The first line starts at 0.3 s: before it the bubble stays hidden.
    if (am->GetItemPos() < 0.15f) {
        tw().WaitFrames(7);
        ASSERT_LT(am->GetItemPos(), 0.3f);
        EXPECT_FALSE(Bubble()->activeSelf()) << "no line yet at " << am->GetItemPos();
    }
    ASSERT_TRUE(g.StepUntil([&] { return Bubble()->activeSelf(); }, 120));
    EXPECT_EQ(panel->txtContent->text(), first);
    EXPECT_EQ(SpriteOf("btnPlay"), "暂停按钮@3x");

    // Play and pause.
    ASSERT_TRUE(Succeeded(tw().Tap("UI3D/btnPlay")));
    tw().WaitFrames(8);
    EXPECT_FALSE(Channel(am->asItem).IsPlaying());
    EXPECT_EQ(SpriteOf("btnPlay"), "播放按钮@3x");
    const float paused = am->GetItemPos();
    ASSERT_TRUE(Succeeded(tw().Tap("UI3D/btnPlay")));
    tw().WaitFrames(8);
    EXPECT_TRUE(Plays(am->asItem, "fg_afett_zh.mp3"));
    EXPECT_GE(am->GetItemPos(), paused) << "resumed, not restarted";
    EXPECT_EQ(SpriteOf("btnPlay"), "暂停按钮@3x");

    // The language: name, narration, lyric and icon change; the main UI's language with them.
    ASSERT_TRUE(Succeeded(tw().Tap("UI3D/btnLang")));
    EXPECT_EQ(ui->lang, 1);
    EXPECT_EQ(panel->txtName->text(), "Eiffel Tower");
    EXPECT_EQ(SpriteOf("btnLang/bg"), "英文@3x");
    ASSERT_TRUE(g.StepUntil([&] { return Plays(am->asItem, "fg_afett_en.mp3"); })) << tw().log().Joined();
    EXPECT_EQ(am->explainId, 4001) << "the running id stays";
    ASSERT_TRUE(g.StepUntil([&] {
        return panel->lyric->GetItems().size() == 3 && panel->txtContent->text().rfind("The Eiffel Tower", 0) == 0;
    })) << panel->txtContent->text();
    EXPECT_TRUE(Bubble()->activeSelf());

    // Back: narration and music stop, and the globe view is as it was.
    ASSERT_TRUE(Succeeded(tw().Tap("UI3D/btnBack")));
    EXPECT_EQ(State(), globe);
    EXPECT_FALSE(Model("FG_AFETT")->activeSelf());
    tw().WaitFrames(8);
    EXPECT_FALSE(Channel(am->asItem).IsPlaying());
    EXPECT_FALSE(Channel(am->asItemBg).IsPlaying());

    // By key (no button leads there): the model already under the stage shows, nothing loads,
    // and the lights and post-processing stay as the globe had them.
    mm->Show3DModel(std::string("FG_AFETT"));
    EXPECT_TRUE(Model("FG_AFETT")->activeSelf());
    EXPECT_EQ(State(), (ViewState{CameraClearFlags::SolidColor, false, true, false, false, false, false, true, false,
                                  true, true, false}));
    EXPECT_EQ(rotate->distance, rotate->distanceMax);
    EXPECT_EQ(rotate->velocityY, 30.0f);
    mm->Hide3DModel();
    EXPECT_EQ(State(), globe);
}

TEST_F(ModelView, ADetailsModelFollowsTheDetailsNarrationInItsLanguageAndBackReturnsToTheDetail) {
    ChooseTopic("btnSc");
    ASSERT_TRUE(Succeeded(tw().TapText("城市地标"))) << tw().log().Joined();
    tw().WaitFrames(30);
    ASSERT_TRUE(Succeeded(tw().TapText("埃菲尔铁塔")));
    tw().WaitFrames(30);
    ASSERT_TRUE(ui->isDetailOn());
    // The detail in English first.
    ASSERT_TRUE(Succeeded(tw().Tap("UIMain/panelList/bg/btnLang")));
    ASSERT_TRUE(g.StepUntil([&] { return Plays(am->asItem, "aifeiertieta_en.mp3"); })) << tw().log().Joined();
    ASSERT_TRUE(g.StepUntil([&] { return am->GetItemPos() > 1.0f; }));

    Watch("FG_AFETT");
    ASSERT_TRUE(Succeeded(tw().Tap("UIMain/panelList/bg/panelDetail/PImage/piModel")));
    EXPECT_TRUE(panel->gameObject()->activeSelf());
    EXPECT_EQ(panel->txtName->text(), "Eiffel Tower");
    EXPECT_EQ(SpriteOf("btnLang/bg"), "英文@3x");
    EXPECT_EQ(rotate->distance, 35.0f);
    ExpectOverlayUntilPlaced("FG_AFETT");
    // The bubble follows the detail's narration, which never stopped.
    EXPECT_TRUE(Plays(am->asItem, "aifeiertieta_en.mp3"));
    EXPECT_GT(am->GetItemPos(), 1.0f);
    ASSERT_TRUE(g.StepUntil([&] { return Bubble()->activeSelf(); }, 300)) << tw().log().Joined();
    const int64_t t = int64_t(am->GetItemPos() * 1000);
    const LyricItem* line = ui->lyric->SearchCurrentItem(t);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(panel->txtContent->text(), line->mText) << "the same line the detail lights";

    // The language switch here is the detail's: back to Chinese for both.
    ASSERT_TRUE(Succeeded(tw().Tap("UI3D/btnLang")));
    EXPECT_EQ(ui->lang, 0);
    EXPECT_EQ(panel->txtName->text(), "埃菲尔铁塔");
    EXPECT_EQ(SpriteOf("btnLang/bg"), "中文@3x");
    ASSERT_TRUE(g.StepUntil([&] { return Plays(am->asItem, "aifeiertieta_zh.mp3"); })) << tw().log().Joined();
    auto* detailLang = ui->panelList->FindChild("bg/btnLang/bg")->GetComponent<UIImage>();
    EXPECT_EQ(detailLang->sprite()->name, "中文@3x");

    // Back stops nothing and the detail is there again.
    ASSERT_TRUE(Succeeded(tw().Tap("UI3D/btnBack")));
    tw().WaitFrames(8);
    EXPECT_TRUE(Plays(am->asItem, "aifeiertieta_zh.mp3"));
    EXPECT_TRUE(ui->gameObject()->activeSelf());
    EXPECT_TRUE(ui->isDetailOn());
    EXPECT_TRUE(ui->panelDetail->activeInHierarchy());
    EXPECT_FALSE(panel->gameObject()->activeSelf());

    // Again: the model is there already, so the overlay goes at once.
    ASSERT_TRUE(Succeeded(tw().Tap("UIMain/panelList/bg/panelDetail/PImage/piModel")));
    EXPECT_FALSE(OverlayShown());
    EXPECT_TRUE(Model("FG_AFETT")->activeSelf());
}

TEST_F(ModelView, ADragTurnsTheViewAndPinchesZoomWithinTheLimits) {
    Watch("MG_DGDS");
    OpenFromTheThreeDList("帝国大厦");
    ExpectOverlayUntilPlaced("MG_DGDS");
    tw().WaitFrames(50);
    ASSERT_EQ(rotate->distance, 29.0f);
    const Vector3 target = mm->modelParent->position();
    auto distance = [&] { return Vector3::Distance(camera->transform().position(), target); };

    // One finger across: the spin stops and the camera turns by 0.2 degrees a pixel.
    const Vector2 centre(640, 360);
    const float yaw = rotate->velocityX;
    const Vector3 before = camera->transform().position() - target;
    ASSERT_TRUE(Succeeded(tw().Drag(centre, centre + Vector2(200, 0), 10)));
    EXPECT_FALSE(rotate->IsModleContinuousRotate);
    EXPECT_NEAR(rotate->velocityX - yaw, 40.0f, 0.5f);
    tw().WaitFrames(2);
    // Round the model at the same distance, still looking at it.
    const Vector3 after = camera->transform().position() - target;
    const float turned = std::acos((before.x * after.x + before.z * after.z) /
                                   (std::hypot(before.x, before.z) * std::hypot(after.x, after.z))) *
                         57.29578f;
    EXPECT_NEAR(turned, 40.0f, 0.5f);
    EXPECT_NEAR(distance(), 29.0f, 0.01f);
    const Vector3 look = camera->transform().forward(), toModel = (target - camera->transform().position()) / 29.0f;
    EXPECT_NEAR(look.x * toModel.x + look.y * toModel.y + look.z * toModel.z, 1.0f, 1e-3f);
    // Up and down: the pitch stays in its limits.
    ASSERT_TRUE(Succeeded(tw().Drag(centre, centre + Vector2(0, -300), 10)));
    EXPECT_EQ(rotate->velocityY, rotate->yMaxLimit);

    // Fingers apart bring the camera in, down to the nearest distance; together, out to the farthest.
    ASSERT_TRUE(Succeeded(tw().Pinch(centre, 100, 400, 12)));
    EXPECT_EQ(rotate->distance, rotate->distanceMin);
    EXPECT_NEAR(distance(), rotate->distanceMin, 0.01f);
    ASSERT_TRUE(Succeeded(tw().Pinch(centre, 400, 100, 30)));
    EXPECT_EQ(rotate->distance, rotate->distanceMax);
    EXPECT_NEAR(distance(), rotate->distanceMax, 0.01f);
}

// Every packaged model, each the way its record opens it: it loads, sits in the middle of the
// orbit and fits whole between the name card and the bubble once the camera has come in.
TEST_F(ModelView, EveryPackagedModelLoadsCentredAndWholeBetweenThePanelsControls) {
    struct Shown {
        std::string key;
        const Entities::_3D::Content* list = nullptr;
        const Entities::AllData* item = nullptr;
    };
    std::vector<Shown> models;
    for (const auto& c : *mm->_3dRoot.content) models.push_back({c.modelUrl.value_or(""), &c, nullptr});
    for (const Entities::Root* root : {&mm->knRoot, &mm->scRoot})
        for (const auto& category : *root->content)
            if (category.allData)
                for (const auto& d : *category.allData)
                    if (d.isModel == 1 && d.modelUrl && std::none_of(models.begin(), models.end(), [&](const Shown& m) {
                            return m.key == *d.modelUrl;
                        }))
                        models.push_back({*d.modelUrl, nullptr, &d});
    ASSERT_EQ(models.size(), 12u) << "ten landmarks of the 3D list and two items' models";

    auto screenY = [&](const char* path, bool top) {
        Vector3 c[4];
        RectTransform::Of(panel->gameObject()->FindChild(path))->GetWorldCorners(c);
        return top ? std::max(c[0].y, c[2].y) : std::min(c[0].y, c[2].y);
    };
    for (const Shown& m : models) {
        SCOPED_TRACE(m.key);
        if (m.list) {
            mm->Show3DModel(*m.list);
            mm->Load3DData(*m.list);
        } else {
            mm->Show3DModel(*m.item);
            mm->Load3DData(*m.item);
        }
        ASSERT_TRUE(g.StepUntil([&] { return Model(m.key.c_str()) && Model(m.key.c_str())->activeSelf(); }, 600))
            << tw().log().Joined();
        rotate->IsModleContinuousRotate = false;
        g.Frames(60);
        std::vector<MeshRenderer*> meshes;
        Model(m.key.c_str())->GetComponentsInChildren(meshes);
        ASSERT_FALSE(meshes.empty());
        Bounds b = meshes[0]->bounds();
        for (MeshRenderer* r : meshes) b.Encapsulate(r->bounds());
        const Vector3 stage = mm->modelParent->position();
        EXPECT_LT(std::abs(b.center.y - stage.y), 0.6f) << "the orbit's centre is the model's middle";
        EXPECT_GE(b.size().y, 4.0f) << "big enough to see";
        const float bottom = screenY("bubble", true), top = screenY("title", false);
        for (int corner = 0; corner < 8; ++corner) {
            const Vector3 p(corner & 1 ? b.max().x : b.min().x, corner & 2 ? b.max().y : b.min().y,
                            corner & 4 ? b.max().z : b.min().z);
            const Vector3 s = camera->WorldToScreenPoint(p);
            EXPECT_TRUE(s.x > 0 && s.x < Screen::width && s.y > bottom && s.y < top)
                << "corner " << corner << " at " << s.x << "," << s.y << " (between " << bottom << " and " << top
                << ")";
        }
        ASSERT_TRUE(Succeeded(tw().Tap("UI3D/btnBack")));
    }
}

}  // namespace
