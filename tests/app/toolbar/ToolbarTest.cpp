// The toolbar and the settings panel as a child uses them, on the real globe scene and the
// packaged content: taps on the sound switches (stored, sent to a content service on
// 127.0.0.1, shown on the switches), the way back to the host, the my-location flight with
// every answer a location service can give, and the markers' switch on the side list.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/audio/AudioManager.h"
#include "app/content/EarthCore.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthLine.h"
#include "app/globe/EarthPoints.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "app/startup/SaveCore.h"
#include "app/ui/UIMain.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Location.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/Interaction.h"
#include "tests/support/LocalService.h"

using namespace engine;

namespace {

// The content service's two sound-switch endpoints on 127.0.0.1: the switches it hands out,
// and every pair it was told, in order. Every other path is 404, so the documents are the
// packaged ones.
class SwitchService {
public:
    // The reply text is built once here, so the service hands out the same pair however many saves
    // arrive later. SwitchService(1, 0) answers with isOpenAcoustics 1 and isOpenBackgroundSound
    // 0.
    SwitchService(int isOpenAcoustics, int isOpenBackgroundSound) {
        const std::string reply = R"({"state":200,"message":"ok","content":{"isOpenAcoustics":)" +
                                  std::to_string(isOpenAcoustics) + R"(,"isOpenBackgroundSound":)" +
                                  std::to_string(isOpenBackgroundSound) + "}}";
        // The handler captures the reply by value because it runs long after the constructor's
        // local string is gone.
        _service.server.Post(
            "/testqvrfour/explore/getEarthAcoustics",
            [reply](const httplib::Request&, httplib::Response& res) { res.set_content(reply, "application/json"); });
        _service.server.Post("/testqvrfour/explore/saveEarthAcoustics",
                             [this](const httplib::Request& req, httplib::Response& res) {
                                 // Handlers run on the server's thread while the test polls
                                 // Saved() from its own, so both sides take the lock.
                                 std::lock_guard lock(_mutex);
                                 // The pair keeps the order isOpenAcoustics,
                                 // isOpenBackgroundSound. Both values are parsed before anything
                                 // is appended, so a request whose parameter is missing or not a
                                 // number makes std::stoi throw and leaves no half-filled entry.
                                 _saved.emplace_back(std::stoi(req.get_param_value("isOpenAcoustics")),
                                                     std::stoi(req.get_param_value("isOpenBackgroundSound")));
                                 res.set_content(R"({"state":200,"message":"ok","content":null})", "application/json");
                             });
        // Started only once both handlers are registered, so no request can arrive before its
        // route exists.
        _service.Start();
    }
    std::string Base() const { return _service.Base(); }
    // Hands back a copy made under the lock, so the caller can compare it at leisure while further
    // saves come in.
    std::vector<std::pair<int, int>> Saved() {
        std::lock_guard lock(_mutex);
        return _saved;
    }

private:
    // Guards _saved, which the server's thread writes and the test's thread reads.
    std::mutex _mutex;
    std::vector<std::pair<int, int>> _saved;
    // Last: it stops (and no handler runs any more) before the list it writes goes.
    globe_test::LocalService _service;
};

// Each test calls Start() itself instead of leaving it to SetUp, because each decides whether a
// switch service stands behind the scene. The raw pointers below own nothing and stay null until
// Start() has loaded the scene.
class Toolbar : public ::testing::Test {
protected:
    // The token is static and outlives the fixture. Left set, it would make the next test's scene
    // count as logged in although that test gave no service.
    void TearDown() override { EarthCore::token.reset(); }

    // The scene with the service's switches (when given) and the packaged narration files.
    void Start(SwitchService* service = nullptr) {
        // Order matters: Prepare first, then the view settings and the token, then Load, so that
        // the addresses are already in place when the scene comes up.
        g.Prepare("toolbar-test");
        if (service) {
            ViewSettings::Current().contentBase = service->Base();
            // The switch endpoints are asked only on behalf of a logged-in child.
            EarthCore::token = "toolbar-test-token";
        }
        ViewSettings::Current().audioBase = "file://" + Paths::Packaged("audioAndlrc").string();
        ASSERT_TRUE(g.Load());
        ui = g.ui;
        mm = g.mm;
        am = AudioManager::Instance;
        ASSERT_NE(am, nullptr);
    }
    ::testing::AssertionResult Tap(const std::string& path) { return Succeeded(g.tw->Tap("UIMain/" + path)); }
    // Paths here start below the UIMain object, the same as those given to Tap, which puts the
    // "UIMain/" in front itself.
    SceneObject* At(const std::string& path) { return ui->gameObject()->FindChild(path); }
    std::string SpriteOf(SceneObject* o) {
        auto* img = o ? o->GetComponent<UIImage>() : nullptr;
        return img && img->sprite() ? img->sprite()->name : "<none>";
    }
    std::string Switch(const char* name) { return SpriteOf(ui->panelSetting->FindChild(std::string("bg/") + name)); }
    // The sprite that changes sits on the button's child "Image", while taps go to the button
    // itself.
    std::string MarkerButton() { return SpriteOf(ui->panelList->FindChild("bg/btnShowEarthImg/Image")); }
    // The tip canvas's text; tests clear it before the tap that may show one.
    Text* TipLabel() { return g.tw->world().Find("CanvasTip/cgTip/Text")->GetComponent<Text>(); }
    std::string Tip() { return TipLabel()->text(); }
    void ClearTip() { TipLabel()->SetText(""); }
    // Tells only whether the click is sounding at this moment. An earlier tap's click would count
    // as well, so tests that expect a click call StopClick() right before the tap.
    bool ClickHeard() { return am->asClickSound->source().IsPlaying(); }
    void StopClick() { am->asClickSound->source().Stop(); }

    globe_test::GlobeScene g;
    UIMain* ui = nullptr;
    MainManager* mm = nullptr;
    AudioManager* am = nullptr;
};

// Covers the switches while a scenic spot's detail is open: the music switch then has to act on
// the item's music and leave the paused scene music alone. It also pins down which service field
// belongs to which switch.
TEST_F(Toolbar, TheServiceSwitchesAndTheMusicSwitchDuringADetail) {
    SwitchService service(1, 0);
    Start(&service);
    // One second after loading the service's switches replace the stored ones.
    ASSERT_TRUE(g.StepUntil([&] { return g.tw->log().Contains("获取开关状态"); }, 600)) << g.tw->log().Joined();
    g.Frames(2);
    // The service was created with (1, 0), so isOpenAcoustics = 1 turns the music on and
    // isOpenBackgroundSound = 0 turns the click sound off. The mapping runs this way round,
    // whatever the field names suggest.
    EXPECT_TRUE(am->Bgm);
    EXPECT_FALSE(am->ClickSound);
    // The service's answer also has to reach the store, not just the running audio.
    EXPECT_TRUE(SaveCore::Instance().GetBgm());
    EXPECT_FALSE(SaveCore::Instance().GetSound());
    ASSERT_TRUE(Tap("toolbar/btnSetting"));
    ASSERT_TRUE(ui->panelSetting->activeSelf());
    // The sprite name carries the state: 开 is on, 关 is off.
    EXPECT_EQ(Switch("btnBgm"), "开@2x");
    EXPECT_EQ(Switch("btnSound"), "关@2x");
    ASSERT_TRUE(Tap("panelSetting/bg/btnClose"));
    EXPECT_FALSE(ui->panelSetting->activeSelf());

    // A scenic spot's detail, with its own music over the paused scene music.
    ASSERT_TRUE(Succeeded(g.tw->TapText("自然奇观")));
    g.Frames(30);
    ASSERT_TRUE(Succeeded(g.tw->TapText("尼亚加拉瀑布")));
    AudioSource& itemBg = am->asItemBg->source();
    AudioSource& bgm = am->asBgm->source();
    ASSERT_TRUE(g.StepUntil([&] { return itemBg.IsPlaying(); }, 600)) << g.tw->log().Joined();
    ASSERT_TRUE(ui->isDetailOn());
    EXPECT_FALSE(bgm.IsPlaying());

    ASSERT_TRUE(Tap("toolbar/btnSetting"));
    ASSERT_TRUE(Tap("panelSetting/bg/btnBgm"));
    EXPECT_FALSE(am->Bgm);
    EXPECT_FALSE(itemBg.IsPlaying()) << "the item's music stops";
    EXPECT_FALSE(bgm.IsPlaying()) << "and the scene music does not take over";
    EXPECT_EQ(Switch("btnBgm"), "关@2x");
    EXPECT_FALSE(SaveCore::Instance().GetBgm());

    ASSERT_TRUE(Tap("panelSetting/bg/btnBgm"));
    EXPECT_TRUE(am->Bgm);
    EXPECT_TRUE(itemBg.IsPlaying()) << "the item's music comes back";
    EXPECT_FALSE(bgm.IsPlaying()) << "not the scene music";
    EXPECT_EQ(Switch("btnBgm"), "开@2x");
    EXPECT_TRUE(SaveCore::Instance().GetBgm());

    ASSERT_TRUE(Tap("panelSetting/bg/btnSound"));
    EXPECT_TRUE(am->ClickSound);
    EXPECT_TRUE(SaveCore::Instance().GetSound());
    EXPECT_EQ(Switch("btnSound"), "开@2x");
    EXPECT_FALSE(ClickHeard()) << "the switches give no click of their own";

    // The first number is the music, the second the click sound. Music off gives {0, 0}, music on
    // again {1, 0}, and click sound on {1, 1}.
    const std::vector<std::pair<int, int>> told = {{0, 0}, {1, 0}, {1, 1}};
    // Saves arrive over HTTP some time after the taps, so the test waits for the count first.
    // Waiting with >= lets the exact comparison below report a surplus or misordered entry instead
    // of timing out here.
    ASSERT_TRUE(g.StepUntil([&] { return service.Saved().size() >= told.size(); }, 600)) << g.tw->log().Joined();
    EXPECT_EQ(service.Saved(), told) << "both switches go to the service after every change";

    // A tap beside the card closes the panel without reaching the globe under it.
    ASSERT_TRUE(Succeeded(g.tw->Tap(Vector2{900, 500})));
    EXPECT_FALSE(ui->panelSetting->activeSelf());
    EXPECT_TRUE(ui->isDetailOn());
}

// With no detail open, the same switch has to act on the scene music itself. No service is given,
// so the switches work here without one to tell.
TEST_F(Toolbar, MusicOffOnTheGlobePausesTheSceneMusicAndOnResumesIt) {
    Start();
    AudioSource& bgm = am->asBgm->source();
    ASSERT_TRUE(bgm.IsPlaying());
    ASSERT_TRUE(Tap("toolbar/btnSetting"));
    ASSERT_TRUE(Tap("panelSetting/bg/btnBgm"));
    EXPECT_FALSE(bgm.IsPlaying());
    ASSERT_TRUE(Tap("panelSetting/bg/btnBgm"));
    EXPECT_TRUE(bgm.IsPlaying());
    // Closes the panel through the backdrop object by its path, where the detail test taps a bare
    // screen position.
    ASSERT_TRUE(Tap("panelSetting/backdrop"));
    EXPECT_FALSE(ui->panelSetting->activeSelf()) << "a tap beside the card closes it";
}

// Records, at the moment the host hears each word, whether the scene still held anything.
struct WatchingHost : HostBridge {
    // Filled together: heldAtWord[i] is the count taken when words[i] arrived.
    std::vector<std::string> words;
    std::vector<int> heldAtWord;
    // The count is taken inside the call, because once the tap has returned it would no longer
    // show whether the release came before or after the word.
    void vistar3DSendMessage(const std::string& w) override {
        words.push_back(w);
        heldAtWord.push_back(Held());
    }
    // Adds one for every handle that is still valid, so 0 means that all handles listed here are
    // released. A handle newly added to MainManager is covered only if it is added here too.
    // MainManager::Instance must exist when this runs.
    static int Held() {
        MainManager* mm = MainManager::Instance;
        int n = 0;
        // A braced list in a range-for needs one element type, so the handles are grouped by type,
        // and pointers are used to look at the real handles rather than copies.
        for (auto* h : {&mm->txt3DHandle, &mm->txtKNHandle, &mm->txtSCHandle, &mm->txtMoonHandle, &mm->txtLineHandle})
            n += h->IsValid();
        for (auto* h :
             {&mm->saCountryHandle, &mm->saCommonHandle, &mm->saEarthCommonHandle, &mm->saLineHandle, &mm->sa3DHandle})
            n += h->IsValid();
        // These two are containers whose length depends on what was loaded, so they are walked one
        // by one.
        for (auto& h : mm->saHandles) n += h.IsValid();
        for (auto& h : mm->goHandles) n += h.IsValid();
        for (auto* h :
             {&mm->earthMainTexHandle, &mm->earthSecondTexHandle, &mm->earthMaskMapHandle, &mm->earthEarthNightHandle})
            n += h->IsValid();
        return n;
    }
};

TEST_F(Toolbar, BackReleasesEverythingBeforeTheHostHearsTheWordAndQuizOnlyClicks) {
    Start();
    auto host = std::make_shared<WatchingHost>();
    // Installed after Start(), so the recorded words are only those sent from here on.
    HostBridge::Install(host);

    StopClick();
    ASSERT_TRUE(Tap("toolbar/btnQuiz"));
    EXPECT_TRUE(ClickHeard());
    EXPECT_TRUE(host->words.empty());

    // Without this check, the count of 0 expected below could also come from a scene that never
    // held anything.
    ASSERT_GT(WatchingHost::Held(), 0) << "the loaded scene holds its textures and atlases";
    StopClick();
    ASSERT_TRUE(Tap("toolbar/btnBack"));
    EXPECT_TRUE(ClickHeard());
    // Exactly one word is allowed. As an ASSERT it also stops the test before heldAtWord[0] is
    // read from an empty list.
    ASSERT_EQ(host->words, std::vector<std::string>{"BACK_VISTAR"});
    EXPECT_EQ(host->heldAtWord[0], 0) << "every handle is released before the word goes out";
    EXPECT_LT(g.tw->log().IndexOf("释放资源"), g.tw->log().IndexOf("退出"));
}

// Runs the same tap twice: first while a route is being drawn, when it may only show a tip, then
// with the route finished, when it must log the fix, place the marker and fly the camera there.
TEST_F(Toolbar, LocationWaitsForTheRouteThenFliesToThePositionAndPulsesTheMarker) {
    Start();
    LocationService::Current().SetProvider(
        std::make_unique<FixedLocationProvider>(LocationInfo{39.9, 116.4, 50, 10, 0}));
    ASSERT_TRUE(LineManager::Instance && LineManager::Instance->LineCount() > 0);
    SceneObject* line = LineManager::Instance->_lines[0].get();
    EarthLine* route = line->GetComponent<EarthLine>();
    ASSERT_NE(route, nullptr);
    SceneObject* marker = EarthPoints::Instance->myLocation.get();
    CamOp* cam = CamOp::Intance;
    // The camera path and the globe's rotation are compared for equality further down, so
    // continuous rotation is switched off and two frames pass before their values are recorded.
    cam->IsModleContinuousRotate = false;
    g.Frames(2);
    const float pathAt = cam->PathPos();
    const Quaternion earthAt = mm->earth->transform().localRotation;

    route->_bitArray = {true};  // one polyline still drawing
    ClearTip();
    ASSERT_TRUE(Tap("toolbar/btnLocation"));
    g.Frames(60);
    // After 60 frames there is still no location line in the log, so the tap was turned away
    // rather than merely delayed.
    EXPECT_EQ(Tip(), "结束动画后可查看我的位置");
    EXPECT_FALSE(g.tw->log().Contains("Location: "));
    EXPECT_FALSE(cam->_isMove);
    EXPECT_EQ(cam->PathPos(), pathAt) << "the camera stays with the route";
    EXPECT_EQ(mm->earth->transform().localRotation, earthAt);
    // Still at the origin, which means no position has been given to the marker yet.
    EXPECT_EQ(marker->transform().localPosition, Vector3(0, 0, 0));

    // No entry is true any more, which counts as the route being finished, so the same tap now
    // goes through.
    route->_bitArray = {false};
    ASSERT_TRUE(Tap("toolbar/btnLocation"));
    g.Frames(2);
    EXPECT_TRUE(g.tw->log().Contains("Location: 39.9 116.4 50 10 ")) << g.tw->log().Joined();
    EXPECT_TRUE(g.tw->log().Contains("移动到当前位置"));
    EXPECT_TRUE(cam->_isMove) << "the camera flies to the position";
    // Conversion takes longitude first, while LocationInfo starts with latitude: {39.9, 116.4,
    // ...} there becomes {116.4, 39.9} here.
    const Vector3 here = EarthExtention::Conversion({116.4f, 39.9f});
    EXPECT_EQ(marker->transform().localPosition, here);
    EXPECT_TRUE(mm->sequence.IsPlaying()) << "the marker pulses";
    const Vector3 restScale = marker->transform().localScale;
    g.Frames(15);
    // Fifteen frames later the marker has to be more than a fifth larger than the recorded scale,
    // so a pulse that merely reports itself as playing is not enough.
    EXPECT_GT(marker->transform().localScale.x, restScale.x * 1.2f);
    ASSERT_TRUE(g.StepUntil([&] { return !cam->_isMove; }, 600));
    EXPECT_NEAR(cam->PathPos(), CamOp::MoveLevel, 1e-3) << "near enough to read the place";
    // The place is in the middle of the view, not only somewhere on the globe.
    g.Frames(2);
    // The tolerances are shares of the screen. On a screen 1000 wide and 500 high the marker has
    // to land less than 150 from 500 across and less than 100 from 250 down.
    const Vector3 seen = Camera::main()->WorldToScreenPoint(marker->transform().position());
    EXPECT_NEAR(seen.x, Screen::width * 0.5f, Screen::width * 0.15f);
    EXPECT_NEAR(seen.y, Screen::height * 0.5f, Screen::height * 0.2f);
    EXPECT_EQ(LocationService::Current().status(), LocationStatus::Stopped) << "the receiver is let go";
}

// Goes through a table of location answers, each with the log line it must leave. Every case but
// the last ends in the tip. A fix whose longitude is 0 is logged like any other but counts as no
// position, so it too gives the tip and no flight.
TEST_F(Toolbar, EveryAnswerOfTheLocationServiceEndsInItsLineAndTheTipOrTheFlight) {
    Start();
    const std::string tip = "未获取到您的位置，请检查定位服务权限";
    // The provider is a factory because SetProvider takes ownership of what it is given, so each
    // case creates its own instance when its turn comes.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<LocationProvider>()> provider;
        int quietFrames;  // frames in which the answer must not come yet
        const char* line;
        bool flies;
    } cases[] = {
        {"never ready", [] { return std::make_unique<NeverReadyLocationProvider>(); }, 9 * 60, "Timed out", false},
        {"refused", [] { return std::make_unique<FailingLocationProvider>(); }, 0,
         "Unable to determine device location", false},
        {"fix at longitude 0",
         [] {
             return std::make_unique<FixedLocationProvider>(LocationInfo{51.5, 0, 0, 0, 0});
         },
         0, "Location: 51.5 0 ", false},
        {"fix at 0, 0", [] { return std::make_unique<FixedLocationProvider>(LocationInfo{}); }, 0, "Location: 0 0 ",
         false},
        {"fix",
         [] {
             return std::make_unique<FixedLocationProvider>(LocationInfo{-33.9, 151.2, 0, 0, 0});
         },
         0, "Location: -33.9 151.2 ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocationService::Current().SetProvider(c.provider());
        // Log and tip are emptied for each case, since a line or tip left by the previous one
        // would satisfy or spoil the checks below.
        g.tw->log().Clear();
        ClearTip();
        ASSERT_TRUE(Tap("toolbar/btnLocation"));
        if (c.quietFrames > 0) {
            // 9 * 60 = 540 frames are nine seconds at 60 frames a second, so the timeout must not
            // have struck yet. The 90 frames after the checks bring the total to 630, or 10.5
            // seconds, just past the ten-second limit.
            g.Frames(c.quietFrames);
            EXPECT_FALSE(g.tw->log().Contains(c.line)) << "not before the tenth second";
            EXPECT_EQ(Tip(), "");
            g.Frames(90);
        } else {
            g.Frames(3);
        }
        EXPECT_TRUE(g.tw->log().Contains(c.line)) << g.tw->log().Joined();
        EXPECT_EQ(Tip(), c.flies ? "" : tip);
        // Checked both ways: the flight's log line must be there for the case that flies and
        // absent for the others.
        EXPECT_EQ(g.tw->log().Contains("移动到当前位置"), c.flies);
        EXPECT_EQ(LocationService::Current().status(), LocationStatus::Stopped);
    }
    // The flying case is the last in the table, so the marker has to rest at that fix, again given
    // with longitude first.
    EXPECT_EQ(EarthPoints::Instance->myLocation->transform().localPosition,
              EarthExtention::Conversion({151.2f, -33.9f}));
}

// The names of every source in the content's record of sources (each table row's "Source"
// column, else its first), and every credit line it marks as one to show, markup taken out.
static std::vector<std::string> RecordedSources() {
    // If the file cannot be opened, the loop never runs and the result is empty. The caller's
    // minimum of 20 entries turns that into a failure.
    std::ifstream in(std::filesystem::path(GLOBE_TEST_SOURCE_DIR) / "content/SOURCES.md");
    std::vector<std::string> out;
    std::string line;
    std::vector<std::string> header;
    // Removes bold marks and backticks, squeezes runs of white space and trims the ends: " **Foo
    // `bar`** " becomes "Foo bar". Squeezing has to come before trimming, because the last
    // expression takes off just one space at each end.
    auto plain = [](std::string c) {
        c = std::regex_replace(c, std::regex("\\*\\*|`"), "");
        c = std::regex_replace(c, std::regex("\\s+"), " ");
        return std::regex_replace(c, std::regex("^ | $"), "");
    };
    while (std::getline(in, line)) {
        // A line that does not begin with a pipe ends the current table. Clearing the header makes
        // the next table's first row its header again, so each table can have its own columns.
        if (line.empty() || line[0] != '|') {
            header.clear();
            continue;
        }
        std::vector<std::string> cells;
        // The leading pipe is skipped so that cells[0] is the first column: "| A | B |" gives " A
        // " and " B ".
        std::stringstream row(line.substr(1));
        for (std::string c; std::getline(row, c, '|');) cells.push_back(c);
        if (header.empty()) {
            for (auto& c : cells) header.push_back(plain(c));
            continue;
        }
        // The row of dashes under the header is layout, not a source.
        if (cells[0].find("---") != std::string::npos) continue;
        // Column 0 stands unless a header cell reads exactly "Source". Every row has to reach as
        // far as the chosen column.
        size_t col = 0;
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == "Source") col = i;
        out.push_back(plain(cells[col]));
        // Searches the raw cells, because plain() would already have removed the asterisks that
        // mark a credit. The first bold passage of a cell is taken, without surrounding quotes:
        // **"Map by X"** gives Map by X.
        for (const auto& c : cells) {
            std::smatch m;
            if (std::regex_search(c, m, std::regex("\\*\\*\"?(.+?)\"?\\*\\*"))) out.push_back(plain(m[1].str()));
        }
    }
    return out;
}

TEST_F(Toolbar, TheCreditsPanelOpensFromTheSettingsAndListsEverySource) {
    Start();
    ASSERT_TRUE(Tap("toolbar/btnSetting"));
    ASSERT_TRUE(Tap("panelSetting/bg/btnCredits"));
    EXPECT_FALSE(ui->panelSetting->activeSelf()) << "the credits take the settings' place";
    ASSERT_TRUE(ui->panelCredits->activeSelf());
    auto* list = At("panelCredits/bg/Scroll View/Viewport/Content/Text")->GetComponent<Text>();
    const std::string shown = list->text();
    const auto sources = RecordedSources();
    // Guards the loop below, which would pass without checking anything if the record were missing
    // or no longer parsed as tables.
    ASSERT_GE(sources.size(), 20u);
    for (const auto& s : sources) EXPECT_NE(shown.find(s), std::string::npos) << "not credited: " << s;
    // These names are required on their own account, whatever the record of sources says.
    for (const char* credit : {"Twemoji", "Axel Mellinger", "GeoNames"})
        EXPECT_NE(shown.find(credit), std::string::npos) << credit;
    // The list is taller than the panel, so it scrolls, and starts at its top.
    g.Frames(2);
    auto* content = At("panelCredits/bg/Scroll View/Viewport/Content")->GetComponent<RectTransform>();
    auto* view = At("panelCredits/bg/Scroll View/Viewport")->GetComponent<RectTransform>();
    // Content taller than its viewport is what gives the list something to scroll.
    EXPECT_GT(content->rect().height, view->rect().height);
    ASSERT_TRUE(Tap("panelCredits/bg/btnClose"));
    EXPECT_FALSE(ui->panelCredits->activeSelf());

    // Without its file the panel still opens, says so, and the log says why.
    const auto packaged = Paths::PackagedDataDir();
    // Must stay without a credits.json, since the missing file is what the second opening is
    // about.
    const auto empty = std::filesystem::temp_directory_path() / "credits-test-empty";
    std::filesystem::create_directories(empty);
    // The panel has already shown the list once, so this part also requires that each opening
    // reads the file anew instead of keeping the earlier text.
    Paths::SetPackagedDataDir(empty);
    ASSERT_TRUE(Tap("toolbar/btnSetting"));
    ASSERT_TRUE(Tap("panelSetting/bg/btnCredits"));
    // Put back straight after the tap, because the packaged folder is a global setting that later
    // tests rely on.
    Paths::SetPackagedDataDir(packaged);
    EXPECT_TRUE(ui->panelCredits->activeSelf());
    EXPECT_EQ(list->text(), "暂时无法显示致谢名单。");
    EXPECT_TRUE(g.tw->log().ContainsError("credits.json")) << g.tw->log().Joined();
}

// Hides and shows one category's markers, then checks that the button does nothing without a
// category or on the routes topic, that a topic switch undoes the hiding, and that the button
// leaves together with the side list.
TEST_F(Toolbar, TheMarkersSwitchHidesAndShowsTheCategoryAndIsIdleWithoutOne) {
    Start();
    ASSERT_TRUE(Succeeded(g.tw->TapText("自然奇观")));
    g.Frames(30);
    // Topic 1 and category 0 are the indices used for the markers and GetEarthSpritesEnabled(1, 0)
    // below.
    ASSERT_EQ(ui->curIndex1, 1);
    ASSERT_EQ(ui->curIndex2, 0);
    SceneObject* button = ui->panelList->FindChild("bg/btnShowEarthImg");
    ASSERT_TRUE(button->activeInHierarchy()) << "shown with the side list";
    EXPECT_EQ(MarkerButton(), "打开@2x");
    std::vector<SceneObject*> markers;
    for (auto& m : mm->earthSprites[1][0])
        if (m) markers.push_back(m.get());
    // Entries without an object were skipped above. With none left, the loops over the markers
    // would pass without checking anything.
    ASSERT_FALSE(markers.empty());
    const std::string hiddenTip = "地球上的自然奇观已隐藏";

    ClearTip();
    ASSERT_TRUE(Tap("panelList/bg/btnShowEarthImg"));
    EXPECT_FALSE(mm->GetEarthSpritesEnabled(1, 0));
    for (SceneObject* m : markers) EXPECT_FALSE(m->activeSelf());
    EXPECT_EQ(MarkerButton(), "隐藏@2x");
    EXPECT_EQ(Tip(), hiddenTip);

    ClearTip();
    ASSERT_TRUE(Tap("panelList/bg/btnShowEarthImg"));
    EXPECT_TRUE(mm->GetEarthSpritesEnabled(1, 0));
    for (SceneObject* m : markers) EXPECT_TRUE(m->activeSelf());
    EXPECT_EQ(MarkerButton(), "打开@2x");
    EXPECT_EQ(Tip(), "") << "showing them again says nothing";

    // No category chosen, then the routes topic: a click, and nothing else changes.
    auto idle = [&](const char* when) {
        // Expects the markers to be shown on entry, because it checks at the end that they still
        // are. The sprite is read before the tap so that it can be compared with the one after it.
        SCOPED_TRACE(when);
        ASSERT_TRUE(button->activeInHierarchy());
        const std::string sprite = MarkerButton();
        g.Frames(70);  // past the topic's own tip
        ClearTip();
        StopClick();
        ASSERT_TRUE(Tap("panelList/bg/btnShowEarthImg"));
        EXPECT_TRUE(ClickHeard());
        EXPECT_EQ(MarkerButton(), sprite);
        g.Frames(2);
        EXPECT_EQ(Tip(), "");
        EXPECT_TRUE(mm->GetEarthSpritesEnabled(1, 0));
        for (SceneObject* m : markers) EXPECT_TRUE(m->activeSelf());
    };
    // -1 stands for no category chosen. It is set directly, which leaves the list and its button
    // on screen for the tap.
    ui->curIndex2 = -1;
    idle("no category");
    // The category is restored and its markers hidden, so that the topic switch below has
    // something to undo.
    ui->curIndex2 = 0;
    ASSERT_TRUE(Tap("panelList/bg/btnShowEarthImg"));
    ASSERT_EQ(MarkerButton(), "隐藏@2x");
    // A topic switch shows every marker again, and the switch says so when it comes back.
    ASSERT_TRUE(Tap("btnMenuTopic"));
    ASSERT_TRUE(Tap("panelTopic/bg/btnLine"));
    g.Frames(30);
    EXPECT_EQ(MarkerButton(), "打开@2x");
    // The first route plays with the list put away; ending it brings the list back.
    ASSERT_TRUE(Succeeded(g.tw->Tap(ui->_btnEndAni->GetPath())));
    g.Frames(30);
    // On the routes topic the button is visible again but has no markers of its own to switch, so
    // the scenery markers must stay as they are.
    idle("routes");

    // Back on scenery the list slides away, and the switch with it.
    ASSERT_TRUE(Tap("btnMenuTopic"));
    ASSERT_TRUE(Tap("panelTopic/bg/btnSc"));
    g.Frames(30);
    EXPECT_FALSE(button->activeInHierarchy());
}

}  // namespace
