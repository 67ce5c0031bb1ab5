// Travel routes on the real globe scene: small route objects built here (added through the
// route manager the way the loading pipeline adds the packaged ones) pin down the drawing
// rules frame by frame; the packaged routes are then played the way a child plays them, from
// the route topic and its end button.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/globe/CamOp.h"
#include "app/globe/EarthLine.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/ui/CanvasOverlay.h"
#include "app/ui/UIMain.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/net/WebClient.h"
#include "engine/render/Effects.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"

using namespace engine;

namespace {

SceneObject* Child(SceneObject* parent, const std::string& name) {
    return parent->AdoptChild(std::make_unique<SceneObject>(name));
}

struct Label {
    std::string name;
    int index;
};

class RouteLineTest : public ::testing::Test {
protected:
    globe_test::GlobeScene g;
    std::vector<std::unique_ptr<SceneObject>> templates;

    void SetUp() override {
        g.Prepare("route-line-test");
        ASSERT_TRUE(g.Load());
    }
    LineManager& Lines() { return *LineManager::Instance; }

    // A route object as the pipeline makes them, built in code: polylines, camera stops, one
    // stop under "explain" and the waypoint labels under "Points". Added like a packaged one.
    EarthLine* AddRoute(int id, const std::vector<std::vector<Vector3>>& polylines, std::vector<MovePos> stops,
                        const std::vector<Label>& labels = {}) {
        auto root = std::make_unique<SceneObject>("line" + std::to_string(id));
        SceneObject* r = root.get();
        auto* line = r->AddComponent<EarthLine>();
        line->id = id;
        line->movePos = std::move(stops);
        line->_endLevel = 3.0f;
        line->_endTime = 0.5f;
        for (size_t i = 0; i < polylines.size(); ++i) {
            SceneObject* o = Child(r, "Line" + std::to_string(i));
            o->AddComponent<LineRenderer>()->positions = polylines[i];
            line->_aniLines.emplace_back(o);
        }
        line->_aniParent = &Child(r, "aniParent")->transform();
        SceneObject* look = Child(r, "aniLine");
        look->AddComponent<LineRenderer>();
        look->SetActive(false);
        line->_aniLineTemplate = look;
        SceneObject* stop = Child(Child(r, "explain"), "1");
        Child(stop, "HuanYou")->AddComponent<SpriteRenderer>();
        Child(stop, "Text (LBL)")->AddComponent<TextMesh>();
        SceneObject* points = Child(r, "Points");
        for (const Label& l : labels) {
            SceneObject* p = Child(points, l.name);
            p->AddComponent<EarthLinePoint>()->Index = l.index;
            p->AddComponent<HighlightEffect>()->SetEnabled(false);
            Child(p, "Text (LBL)")->AddComponent<TextMesh>();
        }
        points->SetActive(false);
        Lines().AddLine(*r);
        templates.push_back(std::move(root));
        return Lines()._lines.back()->GetComponent<EarthLine>();
    }

    // One near camera stop: the first flight is short and drawing begins soon.
    static std::vector<MovePos> NearStop() { return {MovePos{{0, 0, 10}, 0, 0.1f, 8.5f}}; }

    // Plays the route and steps until its first flight has landed (the copies exist).
    void PlayUntilDrawing(EarthLine* line) {
        Lines().PlayLine(line->id, "测试");
        ASSERT_TRUE(g.StepUntil([&] { return !line->_listLr.empty(); }, 600));
    }

    static float Alpha(SceneObject* label) { return label->FindChild("Text (LBL)")->GetComponent<TextMesh>()->color.a; }
};

TEST_F(RouteLineTest, PolylinesDrawAtTwoUnitsASecondAndEndTogether) {
    EXPECT_FALSE(Lines().IsLineAni()) << "nothing has played yet";

    // One segment 1 unit long: about 30 frames at 2 units a second, complete the frame after.
    const Vector3 a{0, 0, 10.1f}, b{0, 1, 10.1f};
    EarthLine* single = AddRoute(11, {{a, b}}, NearStop());
    PlayUntilDrawing(single);
    EXPECT_TRUE(Lines().IsLineAni());
    int frames = 0;
    while (single->_listIndex[0] == 0 && frames < 60) {
        g.Frames(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 30, 1) << "1 unit at 2 units a second";
    EXPECT_TRUE(single->play) << "the polyline is reported complete only on the following frame";
    g.Frames(1);
    EXPECT_FALSE(single->play);
    EXPECT_FALSE(Lines().IsLineAni());
    EXPECT_EQ(g.tw->log().CountContaining("动画结束"), 1);
    // The finished vertex keeps the last interpolated position, short of the authored one.
    LineRenderer* drawn = single->_listLr[0].get();
    ASSERT_EQ(drawn->positionCount(), 2);
    EXPECT_EQ(drawn->GetPosition(0), a);
    const float shortBy = Vector3::Distance(drawn->GetPosition(1), b);
    EXPECT_GT(shortBy, 0.0f);
    EXPECT_LT(shortBy, 2.5f / 60.0f);

    // A single vertex is complete on the first drawing frame.
    g.tw->log().Clear();
    EarthLine* dot = AddRoute(12, {{a}}, NearStop());
    PlayUntilDrawing(dot);
    g.Frames(1);
    EXPECT_FALSE(dot->play);
    EXPECT_TRUE(dot->AllLineEnd());
    EXPECT_EQ(g.tw->log().CountContaining("动画结束"), 1);

    // Two polylines, 1 and 2 units: the short one stays drawn until the long one ends them both.
    g.tw->log().Clear();
    const Vector3 c{1, 0, 10.1f}, d{1, 2, 10.1f};
    EarthLine* pair = AddRoute(13, {{a, b}, {c, d}}, NearStop());
    PlayUntilDrawing(pair);
    ASSERT_TRUE(g.StepUntil([&] { return pair->_listIndex[0] == 1; }, 60));
    g.Frames(5);
    EXPECT_TRUE(pair->play);
    EXPECT_FALSE(pair->_bitArray[0]);
    EXPECT_TRUE(pair->_bitArray[1]);
    EXPECT_EQ(pair->_listLr[0]->positionCount(), 2);
    EXPECT_TRUE(pair->_aniParent->gameObject()->activeInHierarchy()) << "the short line is still shown";
    frames = 0;
    while (pair->play && frames < 90) {
        g.Frames(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 25, 2) << "the long line needs 60 frames in all";
    EXPECT_EQ(g.tw->log().CountContaining("动画结束"), 1) << "the end step runs once";

    // A segment shorter than one frame's step is passed in that frame without drawing; the next
    // segment's growth leaves its start at the origin, which is filled with the vertex.
    const Vector3 e{0, 0.01f, 10.1f};
    EarthLine* hop = AddRoute(14, {{a, e, b}}, NearStop());
    PlayUntilDrawing(hop);
    ASSERT_TRUE(g.StepUntil([&] { return hop->_listLr[0]->positionCount() == 3; }, 10));
    EXPECT_EQ(hop->_listLr[0]->GetPosition(1), e);

    Lines().StopLine();
    EXPECT_FALSE(Lines().IsLineAni());
    // Stopping shows every copy whole.
    EXPECT_EQ(hop->_listLr[0]->positions, (std::vector<Vector3>{a, e, b}));
}

TEST_F(RouteLineTest, LabelsLightOnePerFrameAsTheFirstLineReachesThem) {
    // Vertices 0.5 apart: 15 frames a segment. Two labels wait at vertex 0, one at vertex 2.
    const std::vector<Vector3> pts = {{0, 0, 10.1f}, {0, 0.5f, 10.1f}, {0, 1, 10.1f}, {0, 1.5f, 10.1f}};
    EarthLine* line = AddRoute(21, {pts}, NearStop(), {{"A", 0}, {"B", 0}, {"C", 2}});
    SceneObject* points = line->gameObject()->FindChild("Points");
    SceneObject* A = points->FindChild("A");
    SceneObject* B = points->FindChild("B");
    SceneObject* C = points->FindChild("C");
    PlayUntilDrawing(line);
    EXPECT_TRUE(points->activeSelf());
    EXPECT_FALSE(line->gameObject()->FindChild("explain")->activeSelf()) << "the stops hide while drawing";

    // The frame that landed may already have drawn once.
    if (line->highlightIndex == 0) g.Frames(1);
    EXPECT_EQ(line->highlightIndex, 1);
    EXPECT_FLOAT_EQ(Alpha(A), 1.0f);
    EXPECT_TRUE(A->GetComponent<HighlightEffect>()->enabled());
    EXPECT_FLOAT_EQ(Alpha(B), 0.2f);
    EXPECT_FALSE(B->GetComponent<HighlightEffect>()->enabled());
    g.Frames(1);
    EXPECT_EQ(line->highlightIndex, 2);
    EXPECT_FLOAT_EQ(Alpha(B), 1.0f);
    g.Frames(10);
    EXPECT_EQ(line->highlightIndex, 2) << "C waits for vertex 2";
    EXPECT_FLOAT_EQ(Alpha(C), 0.2f);
    ASSERT_TRUE(g.StepUntil([&] { return line->_listIndex[0] == 2; }, 40));
    g.Frames(1);
    EXPECT_EQ(line->highlightIndex, 3);
    EXPECT_FLOAT_EQ(Alpha(C), 1.0f);

    // The end: the stops come back and the labels go once the night shell has faded.
    ASSERT_TRUE(g.StepUntil([&] { return !line->play; }, 60));
    g.Frames(20);
    EXPECT_TRUE(line->gameObject()->FindChild("explain")->activeSelf());
    EXPECT_FALSE(points->activeSelf());
    EXPECT_FALSE(g.mm->earthNight->GetComponent<MeshRenderer>()->enabled());
}

TEST_F(RouteLineTest, EndingDuringTheFirstFlightStillRunsTheEndStep) {
    // A far, slow first stop: the child ends the animation before any line is drawn.
    EarthLine* line = AddRoute(31, {{{0, 0, 10.1f}, {0, 1, 10.1f}}}, {MovePos{{-10, 0, 0}, 0, 3.0f, 6.0f}});
    // Ending runs every route's end step; the slowest end zoom is the one that stays.
    line->_endTime = 2.0f;
    Lines().PlayLine(31, "远方");
    g.Frames(10);
    ASSERT_TRUE(g.ui->_btnEndAni->activeSelf());
    EXPECT_TRUE(g.ui->_linePrompt->gameObject()->activeSelf());
    EXPECT_EQ(g.ui->_linePrompt->text(), "远方路线");
    EXPECT_FALSE(g.mm->highlightEffect->enabled());
    ASSERT_TRUE(line->_listLr.empty()) << "still flying";

    ASSERT_TRUE(Succeeded(g.tw->Tap(g.ui->_btnEndAni->GetPath())));
    g.Frames(2);
    EXPECT_FALSE(g.ui->_btnEndAni->activeSelf());
    EXPECT_FALSE(g.ui->_linePrompt->gameObject()->activeSelf());
    EXPECT_EQ(g.ui->_linePrompt->text(), "");
    EXPECT_TRUE(g.mm->highlightEffect->enabled());
    EXPECT_FALSE(g.mm->earthLight->activeSelf());
    EXPECT_TRUE(CanvasOverlay::Instance->rawImage->enabled());
    EXPECT_FALSE(line->_aniParent->gameObject()->activeSelf());
    // The camera eases to the end zoom, and the flight that was cut short never starts drawing.
    g.Frames(200);
    EXPECT_NEAR(CamOp::Intance->PathPos(), 3.0f, 0.01f);
    EXPECT_TRUE(line->_listLr.empty());
    EXPECT_FALSE(line->play);
    EXPECT_FALSE(Lines().IsLineAni());
}

TEST_F(RouteLineTest, ACameraStopShorterThanItsFlightGivesWayToTheNext) {
    // Stop 1 lies on the far side (a flight of about a second) but waits only 0.2 s.
    std::vector<MovePos> stops = {MovePos{{0, 0, 10}, 0, 0.1f, 8.5f}, MovePos{{0, 0, -10}, 0, 0.2f, 4.0f},
                                  MovePos{{10, 0, 0}, 0, 0.5f, 7.0f}};
    std::vector<Vector3> longLine;
    for (int i = 0; i < 12; ++i) longLine.push_back({0, float(i) * 0.5f, 10.1f});
    EarthLine* line = AddRoute(41, {longLine}, stops);
    PlayUntilDrawing(line);
    CamOp* cam = CamOp::Intance;
    ASSERT_TRUE(g.StepUntil([&] { return line->moveIndex == 1; }, 30));
    EXPECT_FLOAT_EQ(cam->moveEndPathPos, 4.0f);
    float leftOfFlight = 0;
    while (line->moveIndex == 1) {
        leftOfFlight = cam->moveTime;
        g.Frames(1);
    }
    EXPECT_EQ(line->moveIndex, 2);
    EXPECT_GT(leftOfFlight, 0.3f) << "stop 1's flight was cut short";
    EXPECT_FLOAT_EQ(cam->moveEndPathPos, 7.0f);
    EXPECT_TRUE(cam->_isMove);
    Lines().StopLine();
}

TEST_F(RouteLineTest, PlayingAnUnknownRouteHidesAllAndStartsNothing) {
    EarthLine* one = AddRoute(51, {{{0, 0, 10.1f}, {0, 1, 10.1f}}}, NearStop());
    EarthLine* two = AddRoute(52, {{{0, 0, 10.1f}, {0, 1, 10.1f}}}, NearStop());
    Lines().PlayLine(999, "无");
    g.Frames(60);
    for (EarthLine* l : {one, two}) {
        EXPECT_FALSE(l->gameObject()->activeSelf());
        EXPECT_TRUE(l->_listLr.empty());
    }
    EXPECT_FALSE(Lines().IsLineAni());
    // The prompt and the button are shown all the same.
    EXPECT_TRUE(g.ui->_btnEndAni->activeSelf());
    EXPECT_EQ(g.ui->_linePrompt->text(), "无路线");
}

TEST_F(RouteLineTest, ASecondPictureInTheSameSlotReleasesTheFirst) {
    std::vector<std::string> arrived;
    auto note = [&](const char* what) {
        return [&arrived, what](std::shared_ptr<Texture> t) { arrived.push_back(t ? what : "none"); };
    };
    Lines().GetOverlayTexture(1, note("overlay1"));
    ASSERT_TRUE(g.StepUntil([&] { return arrived.size() == 1; }, 300));
    EXPECT_EQ(Assets::ReferenceCount("lineOverlay1"), 1);
    Lines().GetOverlayTexture(2, note("overlay2"));
    EXPECT_EQ(Assets::ReferenceCount("lineOverlay1"), 0);
    // The globe picture has a slot of its own; a name the catalog lacks still answers.
    Lines().GetEarthLineTexture(1, note("earth1"));
    Lines().GetEarthLineTexture(77, note("earth77"));
    ASSERT_TRUE(g.StepUntil([&] { return arrived.size() == 3; }, 300));
    std::sort(arrived.begin(), arrived.end());
    EXPECT_EQ(arrived, (std::vector<std::string>{"none", "overlay1", "overlay2"}));
    EXPECT_EQ(Assets::ReferenceCount("lineOverlay2"), 1);
    EXPECT_EQ(Assets::ReferenceCount("lineEarth1"), 0);
}

// ---- the packaged routes, played from the route topic ----

class PackagedRoutesTest : public ::testing::Test {
protected:
    globe_test::GlobeScene g;

    void ChooseTopic(const char* button) {
        ASSERT_TRUE(Succeeded(g.tw->Tap("UIMain/btnMenuTopic")));
        ASSERT_TRUE(Succeeded(g.tw->Tap(std::string("UIMain/panelTopic/bg/") + button)));
        g.Frames(30);
    }
};

TEST_F(PackagedRoutesTest, TheRouteTopicPlaysTheFirstOpenRouteUntilTheChildEndsIt) {
    g.Prepare("packaged-routes-test");
    ASSERT_TRUE(g.Load());
    LineManager& lines = *LineManager::Instance;
    ASSERT_EQ(lines.LineCount(), 2) << "the two open routes";
    EarthLine* first = lines.GetEarthLine(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, (*g.mm->lineRoot.content)[0].id);
    EXPECT_FALSE(lines.IsLineAni());

    ChooseTopic("btnLine");
    ASSERT_TRUE(g.StepUntil([&] { return first->play; }, 600)) << "the first route draws after its first flight";
    EXPECT_TRUE(first->gameObject()->activeSelf());
    EXPECT_FALSE(lines._lines[1]->activeSelf());
    EXPECT_TRUE(lines.IsLineAni());
    EXPECT_TRUE(g.ui->_btnEndAni->activeSelf());
    EXPECT_EQ(g.ui->_linePrompt->text(), (*g.mm->lineRoot.content)[0].lineName.value_or("") + "路线");
    EXPECT_TRUE(g.mm->earthLight->activeSelf());
    EXPECT_TRUE(g.mm->earthNight->GetComponent<MeshRenderer>()->enabled());
    g.Frames(30);
    EXPECT_GT(first->_listLr[0]->positionCount(), 2) << "the line grows";

    ASSERT_TRUE(Succeeded(g.tw->Tap(g.ui->_btnEndAni->GetPath())));
    g.Frames(30);
    EXPECT_FALSE(lines.IsLineAni());
    EXPECT_FALSE(g.ui->_btnEndAni->activeSelf());
    EXPECT_FALSE(g.ui->_linePrompt->gameObject()->activeSelf());
    // The whole route stays: as lines, as the globe picture and as the overlay.
    const auto& authored = first->_aniLines[0]->GetComponent<LineRenderer>()->positions;
    EXPECT_EQ(first->_listLr[0]->positions, authored);
    auto* shell = g.mm->earthLine->GetComponent<MeshRenderer>();
    EXPECT_TRUE(shell->enabled()) << "in the route topic the picture lies on the globe";
    EXPECT_NE(shell->sharedMaterial()->mainTexture(), nullptr);
    EXPECT_TRUE(CanvasOverlay::Instance->rawImage->enabled());
    EXPECT_NE(CanvasOverlay::Instance->rawImage->texture, nullptr);
    EXPECT_TRUE(first->gameObject()->FindChild("explain")->activeSelf());
    EXPECT_FALSE(g.mm->earthNight->GetComponent<MeshRenderer>()->enabled());

    // The announced route is listed with its tip and never plays.
    g.tw->log().Clear();
    const auto& closed = (*g.mm->lineRoot.content)[2];
    ASSERT_EQ(closed.state, 0);
    ASSERT_TRUE(Succeeded(g.tw->TapText(closed.lineName.value_or(""))));
    g.Frames(5);
    EXPECT_FALSE(g.tw->log().Contains("PlayLine"));
    EXPECT_FALSE(lines.IsLineAni());
    EXPECT_TRUE(g.ui->listLine[2]->FindChild("wait")->activeSelf());
    EXPECT_EQ(g.tw->world().Find("CanvasTip/cgTip/Text")->GetComponent<Text>()->text(), "敬请期待");
}

// A routes document naming an open route the catalog has no object for.
class RouteService {
public:
    explicit RouteService(std::string routes) {
        _server.Get("/qvrmonew/explore/getExploreContentLine",
                    [routes](const httplib::Request&, httplib::Response& res) {
                        res.set_content(R"({"state":200,"message":"ok","content":)" + routes + "}", "application/json");
                    });
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RouteService() {
        WebClient::Default().CloseIdleConnections();
        _server.stop();
        _thread.join();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
};

TEST_F(PackagedRoutesTest, ARouteWithoutItsObjectIsSkippedAndTheOthersLoad) {
    RouteService service(R"([{"id":1,"lineName":"丝绸之路","state":1,"allData":[]},
                             {"id":98,"lineName":"无图之路","state":1,"allData":[]},
                             {"id":2,"lineName":"郑和下西洋","state":1,"allData":[]}])");
    g.Prepare("packaged-routes-test");
    ViewSettings::Current().contentBase = service.Base();
    ASSERT_TRUE(g.Load());
    LineManager& lines = *LineManager::Instance;
    ASSERT_EQ(lines.LineCount(), 2);
    EXPECT_EQ(lines.GetEarthLine(0)->id, 1);
    EXPECT_EQ(lines.GetEarthLine(1)->id, 2);
    EXPECT_TRUE(g.tw->log().Contains("line98"));
}

}  // namespace
