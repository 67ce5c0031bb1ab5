// The model viewer and the narration sidebar of the category browser, on its real scene and the
// packaged files and bundles, driven the way a child uses them; narration and listening records
// go through the real content service.
#include <gtest/gtest.h>

#include <mutex>

#include "app/assets/ResourceManager.h"
#include "app/browser/CountryView.h"
#include "app/browser/Load.h"
#include "app/browser/UIContro.h"
#include "app/content/EarthCore.h"
#include "app/globe/CamRotateControl.h"
#include "app/main/ViewSettings.h"
#include "app/viewer/ModelViewer.h"
#include "app/viewer/SidebarPanel_3D.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSourceComponent.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/platform/Paths.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "server/ContentService.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/LocalService.h"

using engine::SceneObject;
using engine::Vector2;

namespace {

constexpr const char* kSide = "Canvas/SidebarPanel_3D";

engine::Vector2 Centre(SceneObject* o) {
    engine::Canvas::ForceUpdateCanvases();
    engine::Rect r = engine::RectTransform::Of(o)->GetWorldRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

struct Record {
    int explainId, seconds, secondsEn;
    bool operator==(const Record&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{" << r.explainId << ", " << r.seconds << ", " << r.secondsEn << "}";
}

class Browser : public globe_test::GlobeScene {
public:
    UIContro* ui = nullptr;
    SidebarPanel_3D* side = nullptr;

    ::testing::AssertionResult Open() {
        if (!tw->LoadScene("EarthBrowser")) return ::testing::AssertionFailure() << tw->log().Joined();
        auto* load = SceneObject::Find("Load")->GetComponent<::Load>();
        if (!StepUntil([&] { return load->done; })) return ::testing::AssertionFailure() << tw->log().Joined();
        ui = UIContro::Instance;
        side = SidebarPanel_3D::Instance();
        if (!side) return ::testing::AssertionFailure() << "no sidebar";
        return ::testing::AssertionSuccess();
    }
    SceneObject* Obj(const std::string& path) {
        size_t slash = path.find('/');
        SceneObject* root = SceneObject::Find(path.substr(0, slash));
        return slash == std::string::npos || !root ? root : root->FindChild(path.substr(slash + 1));
    }
    std::string Text(const std::string& path) { return Obj(path)->GetComponent<engine::Text>()->text(); }
    engine::AudioSource& Narration() { return side->audioSource->source(); }
    bool WaitPlaying(int frames = 600) {
        return StepUntil([&] { return side->audioSource->HasSource() && Narration().IsPlaying(); }, frames);
    }
};

// The content service with its audio storage, and every listening record it took.
class Service {
public:
    globe_test::LocalService svc;
    std::mutex mutex;
    std::vector<Record> records;

    Service() {
        globe_server::ServiceOptions options;
        options.audioDir = engine::Paths::PackagedDataDir() / "audioAndlrc";
        options.logRequests = false;
        _service = std::make_unique<globe_server::ContentService>(options);
        std::string error;
        EXPECT_TRUE(_service->Open(error)) << error;
        _service->Mount(svc.server);
        svc.server.set_logger([this](const httplib::Request& q, const httplib::Response& r) {
            if (q.path != "/learning/earth/saveExploreEarthListeningRecord" || r.status != 200) return;
            std::lock_guard lock(mutex);
            records.push_back({std::stoi(q.get_param_value("explainId")),
                               std::stoi(q.get_param_value("listeningDuration")),
                               std::stoi(q.get_param_value("listeningDurationEn"))});
        });
        svc.Start();
    }
    std::vector<Record> Take() {
        std::lock_guard lock(mutex);
        return std::exchange(records, {});
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return records.size();
    }

private:
    std::unique_ptr<globe_server::ContentService> _service;
};

}  // namespace

TEST(Viewer, GetFormatTime) {
    const std::pair<int, const char*> cases[] = {
        {0, "00:00"}, {59, "00:59"}, {3599, "59:59"}, {3600, "01:00:00"}, {3725, "01:02:05"}};
    for (auto [sec, text] : cases) EXPECT_EQ(SidebarPanel_3D::GetFormatTime(sec), text) << sec;
}

TEST(Viewer, AModelOpensFullScreenAndItsCamerasKeepTheirLimits) {
    Browser b;
    b.Prepare("viewer");
    // The packaged audio storage, as the player takes it without a setting.
    ViewSettings::Current().audioBase = "file://" + (engine::Paths::PackagedDataDir() / "audioAndlrc").string();
    ASSERT_TRUE(b.Open());

    ASSERT_TRUE(b.tw->Tap("Canvas/EarthPanel/Model3DBtn"));
    b.Frames(2);
    auto* list = b.Obj("Canvas/Model3DPanel/Model Scroll Rect")->GetComponent<engine::RecyclingList>();
    SceneObject* cell = list->CellAt(0);
    ASSERT_NE(cell, nullptr);
    const EarthExplainList& first = b.ui->ModelRootModel.content.EarthExplainList[0];
    ASSERT_TRUE(b.tw->Tap(Centre(cell)));
    b.Frames(2);
    EXPECT_TRUE(b.Obj("Canvas/ModelPanel")->activeSelf());
    EXPECT_EQ(b.Obj("Canvas/ModelPanel")->GetComponent<ModelPanel>()->index, 0);
    EXPECT_FALSE(b.Obj("Canvas/Model3DPanel")->activeSelf());
    // The narration is the model's, stored in the sidebar without showing it.
    EXPECT_EQ(b.side->listID, 2);
    EXPECT_EQ(b.side->key, first.name);
    EXPECT_EQ(b.side->explainId, first.explainId);
    EXPECT_FALSE(b.side->gameObject()->activeSelf());
    ASSERT_TRUE(ResourceManager::Instance->HasPlaced(first.modelUrl));
    SceneObject* closeUp = SceneObject::Find("Model")->FindChild(first.modelUrl);
    EXPECT_TRUE(closeUp->activeSelf());

    // The model's narration arrives and its button pauses it through the sidebar.
    ASSERT_TRUE(b.WaitPlaying()) << b.tw->log().Joined();
    ASSERT_TRUE(b.tw->Tap("Canvas/ModelPanel/Play_StopBtn"));
    EXPECT_EQ(b.side->playState, 2);
    EXPECT_FALSE(b.Narration().IsPlaying());

    // Back: the globe, and the model list where the child came from.
    ASSERT_TRUE(b.tw->Tap("Canvas/ModelPanel/BackBtn"));
    b.Frames(2);
    EXPECT_TRUE(b.ui->Earth->activeSelf());
    EXPECT_FALSE(closeUp->activeSelf());
    EXPECT_TRUE(b.Obj("Canvas/Model3DPanel")->activeSelf());
    EXPECT_FALSE(CamRotateControl::Instance->enabled());
    EXPECT_EQ(CamRotateControl::Instance->distanceMin, 15);

    // The small model's orbit camera, with its own limits, under a child's fingers.
    SceneObject* camObj = b.side->smallModelCamera.get();
    ASSERT_NE(camObj, nullptr);
    auto* cam = camObj->GetComponent<CamShowModel>();
    cam->distance = 5;
    cam->distanceMin = 0.5f;
    cam->distanceMax = 15;
    camObj->SetActive(true);
    const Vector2 mid{640, 360};
    b.tw->Pinch(mid, 200, 260, 1);
    EXPECT_NEAR(cam->distance, 2.1f, 1e-4f);
    b.tw->Pinch(mid, 200, 400, 4);
    EXPECT_FLOAT_EQ(cam->distance, 0.5f);
    b.tw->Pinch(mid, 400, 100, 3);
    EXPECT_NEAR(cam->distance, 9.2f, 1e-3f);
    // Dragging far up holds the pitch at its top, far down at its bottom.
    ASSERT_TRUE(b.tw->Drag({640, 60}, {640, 660}, 10));
    EXPECT_FLOAT_EQ(cam->velocityY, -20);
    ASSERT_TRUE(b.tw->Drag({640, 660}, {640, 60}, 10));
    EXPECT_FLOAT_EQ(cam->velocityY, 80);
    const engine::Vector3 offset =
        camObj->transform().position() - SceneObject::Find("ModelControl")->transform().position();
    EXPECT_NEAR(offset.magnitude(), cam->distance, 1e-3f);
    camObj->SetActive(false);
}

TEST(Viewer, SidebarNarrationStepsSeeksAndReportsListening) {
    Service service;
    Browser b;
    b.Prepare("viewer");
    ViewSettings::Current().contentBase = service.svc.Base();
    ViewSettings::Current().audioBase = service.svc.Base() + "/audioAndlrc";
    EarthCore::token = "viewer-test-token";
    ASSERT_TRUE(b.Open());
    ASSERT_TRUE(b.StepUntil([&] { return b.ui->RootModelOf(0).content.EarthExplainList.size() == 10; }, 600));
    const auto& featured = b.ui->RootModelOf(0).content.EarthExplainList;

    // Stop with nothing ever played still reports, with nothing in it.
    b.side->Stop();
    ASSERT_TRUE(b.StepUntil([&] { return service.Count() == 1; }, 300)) << b.tw->log().Joined();
    EXPECT_EQ(service.Take(), (std::vector<Record>{{0, 0, 0}}));

    // The last featured place handed over, as the selection does.
    b.side->Show(featured.back(), 0, int(featured.size()) - 1);
    ASSERT_TRUE(b.WaitPlaying()) << b.tw->log().Joined();
    EXPECT_EQ(b.Text(std::string(kSide) + "/NameTex"), featured.back().name);
    EXPECT_EQ(b.side->playState, 1);

    // Next wraps to the first; what played of the last one is reported in whole seconds.
    b.Frames(100);  // 1.67 s
    // The narration of a step plays once it has arrived; until then the last one plays on.
    auto stepped = [&](const std::shared_ptr<engine::AudioClip>& before) {
        return b.StepUntil(
            [&] { return b.Narration().clip != before && b.Narration().IsPlaying() && b.Narration().GetTime() > 0.2f; },
            600);
    };
    std::shared_ptr<engine::AudioClip> before = b.Narration().clip;
    ASSERT_TRUE(b.tw->Tap(std::string(kSide) + "/NextBtn"));
    ASSERT_TRUE(b.StepUntil([&] { return service.Count() == 1; }, 300));
    EXPECT_EQ(service.Take(), (std::vector<Record>{{featured.back().explainId, 1, 0}}));
    EXPECT_EQ(b.side->key, featured.front().name);
    EXPECT_EQ(b.Text(std::string(kSide) + "/NameTex"), featured.front().name);
    // Previous from the first wraps back to the last.
    ASSERT_TRUE(stepped(before));
    before = b.Narration().clip;
    ASSERT_TRUE(b.tw->Tap(std::string(kSide) + "/UpperBtn"));
    EXPECT_EQ(b.side->key, featured.back().name);
    ASSERT_TRUE(b.StepUntil([&] { return service.Count() == 1; }, 300));
    EXPECT_EQ(service.Take()[0].explainId, featured.front().explainId);
    ASSERT_TRUE(stepped(before));

    // Seek: a tap on the bar's middle plays from half the clip, times shown whole. The clip
    // streams in: its length is known once the whole of it has arrived.
    ASSERT_TRUE(b.StepUntil([&] { return b.Narration().clip && b.Narration().clip->IsStreamComplete(); }, 600));
    b.Frames(1);
    const float length = b.Narration().GetLength();
    ASSERT_GT(length, 4.0f);
    ASSERT_TRUE(b.tw->Tap(std::string(kSide) + "/Slider"));
    b.Frames(1);
    EXPECT_NEAR(b.Narration().GetTime(), length * 0.5f, 0.5f);
    EXPECT_EQ(b.side->playState, 1);
    b.Frames(15);
    EXPECT_EQ(b.Text(std::string(kSide) + "/UnplayedTex"), SidebarPanel_3D::GetFormatTime(int(length)));
    // Shown at the last 0.2 s tick: the second now or the one before.
    const int now = int(b.Narration().GetTime());
    const std::string played = b.Text(std::string(kSide) + "/PlayedTex");
    EXPECT_TRUE(played == SidebarPanel_3D::GetFormatTime(now) || played == SidebarPanel_3D::GetFormatTime(now - 1))
        << played << " at " << now;

    // Pause reports where it stood; played to the end it reports the whole length once.
    ASSERT_TRUE(b.tw->Tap(std::string(kSide) + "/SoundButton"));
    EXPECT_EQ(b.side->playState, 2);
    ASSERT_TRUE(b.StepUntil([&] { return service.Count() == 1; }, 300));
    const int at = service.Take()[0].seconds;
    EXPECT_NEAR(at, int(length * 0.5f), 1);
    ASSERT_TRUE(b.tw->Tap(std::string(kSide) + "/SoundButton"));
    EXPECT_EQ(b.side->playState, 1);
    ASSERT_TRUE(b.StepUntil([&] { return b.side->playState == 0; }, int(length * 60) + 120));
    ASSERT_TRUE(b.StepUntil([&] { return service.Count() >= 1; }, 300));
    b.Frames(30);
    EXPECT_EQ(service.Take(), (std::vector<Record>{{featured.back().explainId, int(length), 0}}));
    EXPECT_EQ(b.side->slider->value(), 0);

    // A featured place with a model shows the small model in place of its picture; a drag
    // across it turns it, and the toggle brings the picture back.
    const EarthExplainList* withModel = nullptr;
    for (const auto& e : featured)
        if (!e.modelUrl.empty()) withModel = &e;
    ASSERT_NE(withModel, nullptr);
    b.side->Show(*withModel, 0);
    b.Frames(2);
    SceneObject* small = SceneObject::Find("ModelControl")->FindChild(withModel->modelUrl);
    EXPECT_TRUE(small->activeSelf());
    EXPECT_FALSE(b.Obj(std::string(kSide) + "/Image")->activeSelf());
    EXPECT_TRUE(b.side->smallModelCamera->activeSelf());
    EXPECT_TRUE(b.Obj(std::string(kSide) + "/Full_screenBtn")->activeSelf());
    const Vector2 area = Centre(b.Obj(std::string(kSide) + "/ModelArea"));
    const float yaw = SceneObject::Find("ModelControl")->transform().localEulerAngles().y;
    ASSERT_TRUE(b.tw->Drag(area, area - Vector2{100, 0}, 5));
    EXPECT_NEAR(SceneObject::Find("ModelControl")->transform().localEulerAngles().y, yaw + 10, 1e-3f);
    EXPECT_FALSE(CamRotateControl::Instance->enabled()) << "the globe keeps its own camera";
    ASSERT_TRUE(b.tw->Tap(std::string(kSide) + "/ImgBtn"));
    EXPECT_FALSE(small->activeSelf());
    EXPECT_TRUE(b.Obj(std::string(kSide) + "/Image")->activeSelf());

    // Full screen, and back to the sidebar it came from.
    ASSERT_TRUE(b.tw->Tap(std::string(kSide) + "/Full_screenBtn"));
    b.Frames(2);
    EXPECT_EQ(b.Obj("Canvas/ModelPanel")->GetComponent<ModelPanel>()->index, 1);
    EXPECT_TRUE(SceneObject::Find("Model")->FindChild(withModel->modelUrl)->activeSelf());
    EXPECT_FALSE(b.side->gameObject()->activeSelf());
    ASSERT_TRUE(b.tw->Tap("Canvas/ModelPanel/BackBtn"));
    b.Frames(2);
    EXPECT_TRUE(b.side->gameObject()->activeSelf());
    EXPECT_TRUE(b.ui->Earth->activeSelf());

    // Countries step across their groups: before the first of the first group comes the last
    // of the last group, and after it the first again.
    const auto& groups = CountryView::Instance()->countries;
    ASSERT_FALSE(groups.empty());
    ASSERT_FALSE(groups.front().countryList.empty());
    ASSERT_FALSE(groups.back().countryList.empty());
    b.side->Show(groups.front().countryList.front(), 1);
    ASSERT_TRUE(b.tw->Tap(std::string(kSide) + "/UpperBtn"));
    EXPECT_EQ(b.side->key, groups.back().countryList.back().modelUrl);
    ASSERT_TRUE(b.tw->Tap(std::string(kSide) + "/NextBtn"));
    EXPECT_EQ(b.side->key, groups.front().countryList.front().modelUrl);
    // In a category list a name it does not hold counts as its first entry.
    const auto& animals = b.ui->RootModelOf(4).content.EarthExplainList;
    ASSERT_GE(animals.size(), 2u);
    b.side->SetValue(4, "没有这个地方", 0);
    ASSERT_TRUE(b.tw->Tap(std::string(kSide) + "/NextBtn"));
    EXPECT_EQ(b.side->key, animals[1].name);
    EXPECT_EQ(b.Text(std::string(kSide) + "/NameTex"), animals[1].name);

    // Fold away and back through the expand button.
    ASSERT_TRUE(b.tw->Tap(std::string(kSide) + "/RecoverBtn"));
    EXPECT_FALSE(b.side->gameObject()->activeSelf());
    ASSERT_TRUE(b.tw->Tap("Canvas/ExpandBtn"));
    EXPECT_TRUE(b.side->gameObject()->activeSelf());
    EXPECT_FALSE(b.tw->log().Joined().find("viewer-test-token") != std::string::npos);
}
