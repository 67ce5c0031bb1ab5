// Tapping the globe as a child does: the real globe scene on the packaged content, taps fed
// through the real input feed at the screen points where the Moon, markers, country outlines
// and a route stop show through the main camera.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/audio/AudioManager.h"
#include "app/content/SpriteID.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthLine.h"
#include "app/globe/EarthPoints.h"
#include "app/globe/GlobeBehaviours.h"
#include "app/globe/LineManager.h"
#include "app/globe/LookAtCam.h"
#include "app/main/MainManager.h"
#include "app/ui/UIMain.h"
#include "engine/audio/AudioSourceComponent.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"

using namespace engine;

namespace {

class GlobeClickTest : public ::testing::Test {
protected:
    void SetUp() override {
        g.Prepare("globe-click-test");
        ASSERT_TRUE(g.Load());
        tw = g.tw.get();
        mm = g.mm;
        ui = g.ui;
        // A still globe: every tap lands where the test projected it.
        CamOp::Intance->IsModleContinuousRotate = false;
        earth = mm->earth.get();
        ASSERT_NE(earth, nullptr);
        g.Frames(2);
    }

    SceneObject* Globe(const std::string& path) { return earth->FindChild(path); }
    SceneObject* Country(const std::string& key) { return Globe("Img/KN/" + key); }

    // A screen point where nothing of the globe scene and no UI is under the finger.
    Vector2 EmptyPoint() {
        Camera* cam = Camera::main();
        for (float y = 60; y < float(Screen::height) - 60; y += 40)
            for (float x = 60; x < float(Screen::width) - 60; x += 40) {
                const Vector2 p(x, y);
                std::vector<RaycastResult> hits;
                EventSystem::RaycastAll(&tw->world(), p, hits);
                if (hits.empty() && !Physics::Raycast(cam->ScreenPointToRay(p))) return p;
            }
        ADD_FAILURE() << "no empty point on the screen";
        return {};
    }

    // A screen point of a country outline where the main camera's ray meets the outline first.
    Vector2 PointOnOutline(SceneObject& outline) {
        Camera* cam = Camera::main();
        const Mesh* mesh = outline.GetComponent<MeshRenderer>()->mesh.get();
        for (size_t i = 0; mesh && i + 2 < mesh->indices.size(); i += 3) {
            const Vector3 local = (mesh->vertices[mesh->indices[i]] + mesh->vertices[mesh->indices[i + 1]] +
                                   mesh->vertices[mesh->indices[i + 2]]) /
                                  3.0f;
            const Vector3 s = cam->WorldToScreenPoint(outline.transform().TransformPoint(local));
            const Vector2 p(s.x, s.y);
            if (s.z <= 0 || p.x < 0 || p.y < 0 || p.x >= float(Screen::width) || p.y >= float(Screen::height)) continue;
            RaycastHit hit;
            if (!Physics::Raycast(cam->ScreenPointToRay(p), hit) || hit.gameObject() != &outline) continue;
            std::vector<RaycastResult> ui;
            EventSystem::RaycastAll(&tw->world(), p, ui);
            if (ui.empty()) return p;
        }
        ADD_FAILURE() << outline.name << " shows nowhere on the screen";
        return {};
    }

    // The side list slid out of the way, as its fold button does it.
    void FoldList() {
        if (!ui->IsPanelExpand()) return;
        ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelList/bg/btnHidePanelList")));
        g.Frames(30);
        ASSERT_FALSE(ui->IsPanelExpand());
    }
    void ChooseTopic(const char* button) {
        ASSERT_TRUE(Succeeded(tw->Tap("UIMain/btnMenuTopic")));
        ASSERT_TRUE(Succeeded(tw->Tap(std::string("UIMain/panelTopic/bg/") + button)));
        g.Frames(30);
    }
    // The side list slid in: by its unfold button when it shows, else by the topic's first
    // category, as a child opens a list.
    void ExpandList() {
        if (ui->IsPanelExpand()) return;
        if (ui->panelList->FindChild("btnShowPanelList")->activeInHierarchy()) {
            ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelList/btnShowPanelList")));
        } else {
            const auto& menu = ui->GetCurIndex(1) == 0 ? ui->listMenuKn : ui->listMenuSc;
            ASSERT_FALSE(menu.empty());
            ASSERT_TRUE(Succeeded(tw->Tap(PathOf(*menu.front()))));
        }
        g.Frames(30);
        ASSERT_TRUE(ui->IsPanelExpand());
    }
    static std::string PathOf(const SceneObject& o) { return o.parent() ? PathOf(*o.parent()) + "/" + o.name : o.name; }
    // A country marker the camera sees.
    SceneObject* VisibleCountryMarker(bool underTheCard = false) {
        for (const auto& m : mm->earthSprites[0][0])
            if (m && Succeeded(Locate(*m, underTheCard))) return m.get();
        return nullptr;
    }
    // Flies the view to a point of the globe as a list entry does, and waits for the landing.
    void FlyTo(Vector3 localPos) {
        CamOp::Intance->Move(localPos);
        for (int i = 0; i < 600 && CamOp::Intance->_isMove; ++i) tw->Step();
        ASSERT_FALSE(CamOp::Intance->_isMove);
        g.Frames(2);
    }

    std::string TopCardTitle() {
        SceneObject* t = ui->panelTop->FindChild("bg/Text (LBL)");
        return t ? t->GetComponent<Text>()->text() : "<missing>";
    }
    std::shared_ptr<Texture> Overlay() {
        return mm->earthOther->GetComponent<MeshRenderer>()->sharedMaterial()->GetTexture("_Texture0");
    }
    int Order(SceneObject* marker) { return marker->GetComponent<SpriteRenderer>()->sortingOrder; }

    // The first knowledge-item marker that is still (animated ones get their box later).
    SceneObject* StillItemMarker(int group) {
        for (const auto& category : mm->earthSprites[size_t(group)])
            for (const auto& m : category)
                if (m && !m->GetComponent<SpriteIDEarth>() && m->GetComponent<BoxCollider>() &&
                    m->activeInHierarchy() && Succeeded(Locate(*m)))
                    return m.get();
        return nullptr;
    }
    static Vector2 ScreenPointOf(SceneObject& o) {
        const Vector3 s = Camera::main()->WorldToScreenPoint(o.transform().position());
        return {s.x, s.y};
    }
    // The top card closed the way a child closes it: a tap on its see-through backdrop.
    void CloseCard() {
        if (!ui->panelTop->activeSelf()) return;
        ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelTop")));
        ASSERT_FALSE(ui->panelTop->activeSelf());
    }
    // Whether a marker can be tapped where it stands (in front of the globe, not under the UI).
    ActionResult Locate(SceneObject& m, bool ignoreUi = false) {
        Camera* cam = Camera::main();
        const Vector3 s = cam->WorldToScreenPoint(m.transform().position());
        if (s.z <= 0 || s.x < 0 || s.y < 0 || s.x >= float(Screen::width) || s.y >= float(Screen::height))
            return ActionResult::Fail("off the screen");
        RaycastHit hit;
        if (!Physics::Raycast(cam->ScreenPointToRay({s.x, s.y}), hit) || hit.gameObject() != &m)
            return ActionResult::Fail("hidden");
        std::vector<RaycastResult> ui;
        if (!ignoreUi) EventSystem::RaycastAll(&tw->world(), {s.x, s.y}, ui);
        return ui.empty() ? ActionResult::Done() : ActionResult::Fail("under the UI");
    }

    globe_test::GlobeScene g;
    TestWorld* tw = nullptr;
    MainManager* mm = nullptr;
    UIMain* ui = nullptr;
    SceneObject* earth = nullptr;
};

// A tap on nothing folds the side list, except on the routes topic, where the list holds the
// route being followed.
TEST_F(GlobeClickTest, ATapOnEmptySpaceFoldsTheListExceptOnTheRoutesTopic) {
    ChooseTopic("btnKn");
    ExpandList();
    ASSERT_EQ(ui->GetCurIndex(1), 0);
    ASSERT_TRUE(Succeeded(tw->Tap(EmptyPoint())));
    g.Frames(30);
    EXPECT_FALSE(ui->IsPanelExpand());

    ChooseTopic("btnLine");
    ExpandList();
    ASSERT_EQ(ui->GetCurIndex(1), 2);
    ASSERT_TRUE(Succeeded(tw->Tap(EmptyPoint())));
    g.Frames(30);
    EXPECT_TRUE(ui->IsPanelExpand());
}

TEST_F(GlobeClickTest, TheMoonOpensItsDetailAndTheClickLoggerNamesIt) {
    SceneObject* moon = tw->world().Find("MoonPlace/moon");
    ASSERT_TRUE(Succeeded(tw->Tap("MoonPlace/moon")));
    g.Frames(30);
    EXPECT_EQ(ui->GetCurIndex(1), 99);
    EXPECT_TRUE(ui->isDetailOn());
    EXPECT_TRUE(ui->panelDetail->activeSelf());
    EXPECT_TRUE(ui->IsPanelExpand());
    // The child can fold the list away again.
    EXPECT_TRUE(ui->panelList->FindChild("bg/btnHidePanelList")->activeInHierarchy());
    auto* logger = tw->world().Find("ClickLogger")->GetComponent<ClickRayCastHitControl>();
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->obj.get(), moon);
}

// A stop picture at <route>/explain/<stop id>/HuanYou, as the routes place them, on the side of
// the globe that faces the camera.
TEST_F(GlobeClickTest, ARouteStopOpensItsExplanationOnceTheRouteHasStoppedDrawing) {
    ASSERT_TRUE(mm->lineRoot.content && !mm->lineRoot.content->empty());
    const Entities::Line::Content& route = mm->lineRoot.content->front();
    ASSERT_TRUE(route.allData && !route.allData->empty());
    const Entities::Line::AllData& stop = route.allData->front();

    auto makeRoute = [&](const std::string& stopName, Vector3 at) {
        SceneObject* r = tw->world().CreateObject("route fixture " + stopName, Globe("Line"));
        r->AddComponent<EarthLine>()->id = route.id;
        SceneObject* s = tw->world().CreateObject(stopName, tw->world().CreateObject("explain", r));
        SceneObject* picture = tw->world().CreateObject("HuanYou", s);
        picture->transform().localPosition = at;
        picture->AddComponent<SpriteRenderer>()->sortingOrder = 10;
        picture->AddComponent<BoxCollider>()->size = {1.2f, 1.2f, 0.02f};
        LineManager::Instance->_lines.emplace_back(r);
        return picture;
    };
    // Longitude 90 faces the camera at the start; the unnamed stop stands a little north.
    SceneObject* picture = makeRoute(std::to_string(stop.id), {0, 0, 10.5f});
    SceneObject* unnamed = makeRoute("start", {0, 3, 10.1f});
    EarthLine* line = picture->parent()->parent()->parent()->GetComponent<EarthLine>();
    g.Frames(1);
    FoldList();

    // While a polyline is still drawing, the child is told to wait.
    line->_bitArray = {true};
    ASSERT_TRUE(Succeeded(tw->TapWorld(picture->transform().position())));
    g.Frames(10);
    EXPECT_EQ(tw->world().Find("CanvasTip/cgTip/Text")->GetComponent<Text>()->text(), "结束动画后可点击听讲解");
    EXPECT_FALSE(ui->isDetailOn());
    EXPECT_FALSE(ui->panelDetail->activeSelf());
    EXPECT_EQ(Order(picture), 10);

    // A stop that cannot be named by its id changes nothing.
    line->_bitArray = {false};
    ASSERT_TRUE(Succeeded(tw->TapWorld(unnamed->transform().position())));
    g.Frames(30);
    EXPECT_FALSE(ui->isDetailOn());
    EXPECT_FALSE(ui->IsPanelExpand());

    ASSERT_TRUE(Succeeded(tw->TapWorld(picture->transform().position())));
    g.Frames(30);
    EXPECT_TRUE(ui->isDetailOn());
    EXPECT_TRUE(ui->panelDetail->activeSelf());
    ASSERT_TRUE(ui->curLineData.has_value());
    EXPECT_EQ(*ui->curLineData, stop);
    EXPECT_EQ(Order(picture), 20);  // pulsing
    EXPECT_TRUE(ui->IsPanelExpand());
    EXPECT_TRUE(ui->panelList->FindChild("bg/btnHidePanelList")->activeSelf());
    EXPECT_FALSE(ui->panelList->FindChild("btnShowPanelList")->activeSelf());
    EXPECT_FALSE(mm->audioManager->asBgm->source().IsPlaying());
}

// Markers: with the list out the first tap only folds it; then a knowledge marker and a country
// marker each open their card and pulse, the second pulse putting the first marker back.
TEST_F(GlobeClickTest, MarkersOpenTheirCardAndPulseOneAtATime) {
    // The marker is chosen with the list out, so that the list does not cover it.
    ExpandList();
    SceneObject* item = StillItemMarker(1);
    ASSERT_NE(item, nullptr) << "no scenic-spot marker faces the camera";
    const SpriteID* tag = item->GetComponent<SpriteID>();

    ASSERT_TRUE(Succeeded(tw->Tap("Earth/Earth/Img/SC/" + item->name)));
    g.Frames(30);
    EXPECT_FALSE(ui->IsPanelExpand());
    EXPECT_FALSE(ui->panelTop->activeSelf());
    EXPECT_EQ(Order(item), 10);

    // A knowledge or scenic-spot marker: its category becomes current, its card shows, the
    // country overlay goes.
    const Vector3 itemScale = item->transform().localScale;
    ASSERT_TRUE(Succeeded(tw->Tap("Earth/Earth/Img/SC/" + item->name)));
    EXPECT_EQ(ui->GetCurIndex(1), tag->index1);
    EXPECT_EQ(ui->GetCurIndex(2), tag->index2);
    EXPECT_TRUE(ui->IsClickFromEarth);
    EXPECT_FALSE(ui->isDetailOn());
    EXPECT_TRUE(ui->panelTop->activeSelf());
    EXPECT_EQ(TopCardTitle().substr(0, 3), tag->allData->name->substr(0, 3));
    EXPECT_EQ(Overlay(), nullptr);
    EXPECT_EQ(Order(item), 20);
    g.Frames(15);  // halfway up
    EXPECT_GT(item->transform().localScale.y, itemScale.y * 1.2f);

    // The card's see-through backdrop takes the next tap, even over another marker: the card
    // closes and the first marker is put back as it was, before the second one is picked.
    // (Animated markers have become pickable by now: the country marker is chosen here.)
    SceneObject* china = VisibleCountryMarker(/*underTheCard=*/true);
    ASSERT_NE(china, nullptr) << "no country marker faces the camera";
    ASSERT_TRUE(Succeeded(tw->Tap(ScreenPointOf(*china))));
    EXPECT_FALSE(ui->panelTop->activeSelf());
    EXPECT_EQ(item->transform().localScale, itemScale);
    EXPECT_EQ(Order(item), 10);
    EXPECT_EQ(Order(china), 10);

    // A country marker: the overlay shows the country.
    const Vector3 chinaScale = china->transform().localScale;
    ASSERT_TRUE(Succeeded(tw->Tap(PathOf(*china))));
    EXPECT_EQ(item->transform().localScale, itemScale);
    EXPECT_EQ(Order(item), 10);
    EXPECT_EQ(Order(china), 20);
    EXPECT_EQ(ui->GetCurIndex(1), 0);
    EXPECT_EQ(ui->GetCurIndex(2), 0);
    EXPECT_NE(Overlay(), nullptr);
    const auto* record = china->GetComponent<SpriteIDEarth>()->c.get();
    EXPECT_EQ(TopCardTitle().substr(0, 3), record->name->substr(0, 3));
    EXPECT_TRUE(tw->log().Contains("设置贴图" + china->name + "完毕"));

    // A pulse handed straight on (as a list entry does while a marker pulses): the running one
    // is put back in the same call, before the new one has grown at all.
    g.Frames(15);
    ASSERT_GT(china->transform().localScale.y, chinaScale.y * 1.2f);
    mm->ImgScale(item, 1.5f, 0.5f);
    EXPECT_EQ(china->transform().localScale, chinaScale);
    EXPECT_EQ(Order(china), 10);
    EXPECT_EQ(Order(item), 20);
    EXPECT_EQ(item->transform().localScale, itemScale);
    g.Frames(15);
    EXPECT_GT(item->transform().localScale.y, itemScale.y * 1.2f);
    mm->StopEarthHint();
    EXPECT_EQ(item->transform().localScale, itemScale);
    EXPECT_EQ(Order(item), 10);
    EXPECT_EQ(Overlay(), nullptr);
}

// Country outlines: a tap opens the country's card and overlay and pulses its marker; Northern
// Ireland stands for the United Kingdom. On the routes topic and in the 3D mode outlines and
// the bare globe do nothing.
TEST_F(GlobeClickTest, CountryOutlinesOpenTheirCountryExceptOnRoutesAndIn3D) {
    FoldList();
    SceneObject* outline = Globe("Gjxq/zhongguo/zhongguo");
    ASSERT_NE(outline, nullptr);
    ASSERT_TRUE(Succeeded(tw->Tap(PointOnOutline(*outline))));
    EXPECT_TRUE(tw->log().Contains("设置贴图zhongguo完毕"));
    EXPECT_NE(Overlay(), nullptr);
    EXPECT_EQ(Order(Country("zhongguo")), 20);
    EXPECT_TRUE(ui->panelTop->activeSelf());
    EXPECT_EQ(ui->GetCurIndex(1), 0);
    EXPECT_TRUE(ui->IsClickFromEarth);

    CloseCard();
    EXPECT_EQ(Order(Country("zhongguo")), 10);
    EXPECT_EQ(Overlay(), nullptr);

    // Fly to Northern Ireland, as a list entry would: it is small from afar.
    SceneObject* ni = Globe("Gjxq/beiaierlan/beiaierlan");
    ASSERT_NE(ni, nullptr);
    FlyTo(ni->parent()->transform().localPosition);
    // The flight's tilt stops short of 55 degrees north (and the Moon hangs in front of it):
    // step back and tilt the pole away, as a drag down would.
    CamOp::Intance->SetPathPos(4);
    CamOp::Intance->eulerAngleX = -45;
    earth->parent()->transform().localRotation = Quaternion::Euler(-45, 0, 0);
    g.Frames(2);
    tw->log().Clear();
    ASSERT_TRUE(Succeeded(tw->Tap(PointOnOutline(*ni))));
    EXPECT_TRUE(tw->log().Contains("beiaierlan"));
    EXPECT_TRUE(tw->log().Contains("设置贴图yingguo完毕"));
    EXPECT_EQ(Order(Country("yingguo")), 20);
    const Entities::CountryList* uk = Country("yingguo")->GetComponent<SpriteIDEarth>()->c.get();
    EXPECT_EQ(TopCardTitle().substr(0, 3), uk->name->substr(0, 3));
    CloseCard();

    // The routes topic: outlines and the bare globe leave everything as it is.
    ChooseTopic("btnLine");
    // The first route plays with the list put away; ending it brings the list back.
    ASSERT_TRUE(Succeeded(tw->Tap(ui->_btnEndAni->GetPath())));
    g.Frames(30);
    FoldList();
    const Vector2 onUk = PointOnOutline(*ni);
    ASSERT_TRUE(Succeeded(tw->Tap(onUk)));
    EXPECT_EQ(Overlay(), nullptr);
    EXPECT_EQ(Order(Country("yingguo")), 10);
    EXPECT_EQ(ui->GetCurIndex(1), 2);

    // The 3D list open: taps are the model view's; not even the hit is looked for.
    ChooseTopic("btnKn");
    ui->ShowPanel(3);
    FoldList();
    tw->log().Clear();
    ASSERT_TRUE(Succeeded(tw->Tap(onUk)));
    EXPECT_FALSE(tw->log().Contains("设置贴图"));
    EXPECT_EQ(Order(Country("yingguo")), 10);
    EXPECT_FALSE(tw->log().Contains("beiaierlan"));
}

// The outlines are pickable but unseen until something shows them: one after another.
TEST_F(GlobeClickTest, OutlinesAreUnseenUntilShownOneAfterAnother) {
    SceneObject* gjxq = Globe("Gjxq");
    auto drawn = [&] {
        int n = 0;
        for (int i = 0; i < gjxq->childCount(); ++i)
            n += gjxq->GetChild(i)->GetChild(0)->GetComponent<MeshRenderer>()->enabled() ? 1 : 0;
        return n;
    };
    EXPECT_EQ(drawn(), 0);
    EarthPoints::Instance->StartRoutine(EarthPoints::Instance->ShowCountries());
    g.Frames(3);
    EXPECT_GT(drawn(), 0);
    EXPECT_LT(drawn(), gjxq->childCount());
    g.Frames(gjxq->childCount() + 10);
    EXPECT_EQ(drawn(), gjxq->childCount());
    EXPECT_TRUE(tw->log().ContainsError("ShowCountries"));
}

// Labels on the globe stand radially while the camera is far (path position below 6) and
// upright in the world when it comes closer; route labels stay upright in the world.
TEST_F(GlobeClickTest, LabelsStandRadiallyFarAwayAndUprightNearby) {
    // A marker well off the line of sight, where radial and world up differ.
    SceneObject* marker = nullptr;
    for (const auto& m : mm->earthSprites[0][0])
        if (m && m->GetComponent<LookAtCam>() && m->transform().position().y > 4 &&
            std::abs(m->transform().position().x) > 3) {
            marker = m.get();
            break;
        }
    ASSERT_NE(marker, nullptr);
    Transform& t = marker->transform();
    auto uprightness = [&](Vector3 hint) {
        const Vector3 f = t.forward();
        const Vector3 want = (hint - f * Vector3::Dot(hint, f)).normalized();
        return Vector3::Dot(t.up(), want);
    };
    for (float far : {0.0f, 3.0f, 5.9f}) {
        CamOp::Intance->SetPathPos(far);
        g.Frames(2);
        EXPECT_NEAR(uprightness(t.position()), 1.0f, 1e-3f) << "path " << far;
        EXPECT_LT(uprightness(Vector3::up()), 0.999f) << "path " << far;
    }
    for (float near : {6.0f, 8.0f}) {
        CamOp::Intance->SetPathPos(near);
        g.Frames(2);
        EXPECT_NEAR(uprightness(Vector3::up()), 1.0f, 1e-3f) << "path " << near;
    }
    marker->GetComponent<LookAtCam>()->alwaysWorldUp = true;
    CamOp::Intance->SetPathPos(2);
    g.Frames(2);
    EXPECT_NEAR(uprightness(Vector3::up()), 1.0f, 1e-3f);
}

// The sky turns with the globe: a drag that spins the globe turns the skybox by the same angle.
TEST_F(GlobeClickTest, TheSkyTurnsWithTheGlobesSpin) {
    auto* sky = Camera::main()->gameObject()->GetComponent<Skybox>();
    ASSERT_TRUE(sky && sky->material);
    auto angleGap = [&] {
        return std::abs(
            Mathf::DeltaAngle(sky->material->GetFloat("_Rotation"), earth->transform().localEulerAngles().y));
    };
    EXPECT_LT(angleGap(), 0.01f);
    const float before = earth->transform().localEulerAngles().y;
    // A drag across the bottom of the globe, clear of the panels.
    const Vector2 from(float(Screen::width) * 0.35f, float(Screen::height) * 0.45f);
    ASSERT_TRUE(Succeeded(tw->Drag(from, from + Vector2(160, 0), 10)));
    g.Frames(90);  // coasting included
    ASSERT_GT(std::abs(Mathf::DeltaAngle(before, earth->transform().localEulerAngles().y)), 5.0f);
    EXPECT_LT(angleGap(), 0.01f);
}

// A tap on a panel belongs to the panel: the globe under it is not picked.
TEST_F(GlobeClickTest, ATapOnAPanelNeverReachesTheGlobe) {
    ExpandList();
    // A point on the side list where the globe's Moon or a marker might be behind.
    SceneObject* bg = ui->panelList->FindChild("bg");
    const Rect r = RectTransform::Of(bg)->GetWorldRect();
    const Vector2 p(r.xMin() + 40, r.center().y);
    ASSERT_TRUE(Succeeded(tw->Tap(p)));
    g.Frames(30);
    EXPECT_TRUE(ui->IsPanelExpand());
}

}  // namespace

// The small behaviours on their own: a ring that faces the camera and an object easing home.
TEST(GlobeBehaviours, AutoRingFacesTheCameraAndEarthControlEasesHome) {
    TestWorld tw;
    SceneObject* cam = tw.world().CreateObject("Main Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>();
    cam->transform().localPosition = {3, 4, -20};
    SceneObject* ring = tw.world().CreateObject("ring");
    ring->transform().localPosition = {1, 0, 2};
    ring->AddComponent<AutoRing>();
    SceneObject* home = tw.world().CreateObject("home");
    home->transform().SetRotation(Quaternion::Euler(30, 40, 0));
    home->AddComponent<EarthControl>();
    const Quaternion target = Quaternion::Euler(0, -180, 0);

    tw.Step();
    const Vector3 toCam = (cam->transform().position() - ring->transform().position()).normalized();
    EXPECT_GT(Vector3::Dot(ring->transform().forward(), toCam), 0.9999f);
    const float first = Quaternion::Angle(home->transform().rotation(), target);
    tw.Step();
    const float second = Quaternion::Angle(home->transform().rotation(), target);
    // Each frame closes about 3 % of what is left.
    EXPECT_NEAR(second / first, 0.97f, 0.01f);
    tw.Step(300);
    EXPECT_LT(Quaternion::Angle(home->transform().rotation(), target), 0.1f);
    cam->transform().localPosition = {-10, 0, 0};
    tw.Step();
    EXPECT_GT(Vector3::Dot(ring->transform().forward(),
                           (cam->transform().position() - ring->transform().position()).normalized()),
              0.9999f);
}
