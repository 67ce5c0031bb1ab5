// The main UI as a child uses it: the globe scene on the packaged content, driven by taps,
// wheels and typing through the real input feed and event system. Topic switches, category
// menus, the side list's slide, the large lists, back-to-top, the item filter and the routes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/AppComponents.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "app/ui/UIMain.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "tests/support/Interaction.h"
#include "tests/support/LocalService.h"
#include "tests/support/SceneLookups.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A content service on 127.0.0.1 that answers the route document with `routes` (a JSON list);
// every other path is 404, so the other documents fall back to the packaged ones.
class RouteService {
public:
    // The handler keeps its own copy of `routes`, because it runs on later requests, after the
    // constructor's argument is gone. The list is pasted unquoted into the reply, so it must be
    // valid JSON: "[]" gives {"state":200,"message":"ok","content":[]}. The handler is registered
    // before Start, so the first request already finds it.
    explicit RouteService(std::string routes) {
        _service.server.Get(
            "/qvrmonew/explore/getExploreContentLine", [routes](const httplib::Request&, httplib::Response& res) {
                res.set_content(R"({"state":200,"message":"ok","content":)" + routes + "}", "application/json");
            });
        _service.Start();
    }
    std::string Base() const { return _service.Base(); }

private:
    // Held by value, so the service stops with the test body's local variable. It has to outlast
    // Start, which fetches the documents while it waits for the load to finish.
    globe_test::LocalService _service;
};

// Each test calls Start first; until then `tw`, `mm` and `ui` are null and the helpers below can't
// be used. Helpers that tap return void because gtest's ASSERT macros need that, and they drive
// the UI by object path or shown text, while the readers look straight at the scene objects.
class UIMainTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterAppComponents(); }
    // The lookups go before the world, the reverse of the order in which Start makes them. The
    // host bridge is global, so it is taken out here to keep one test's recording from reaching
    // the next.
    void TearDown() override {
        lookups.reset();
        tw.reset();
        HostBridge::Install(nullptr);
    }

    // The globe scene on the packaged content, run until the loading pipeline is done; with
    // `contentBase` the documents are asked of that service first.
    void Start(const std::string& contentBase = {}) {
        tw = std::make_unique<TestWorld>();
        lookups = std::make_unique<globe_test::RecordSceneLookups>();
        // The screen size is fixed before the scene loads, so layout, tap positions and slide
        // distances are the same in each run.
        Screen::width = 1280;
        Screen::height = 720;
        // The folder carries the running test's name, so tests running side by side don't share a
        // cache. It is emptied first, which makes every run start without pictures or documents
        // left by an earlier one; remove_all accepts a folder that doesn't exist yet.
        const fs::path scratch = fs::path(GLOBE_TEST_BINARY_DIR) / "ui-main-test" /
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(scratch);
        Paths::SetWritableDataDir(scratch / "writable");
        Assets::SetCacheFolder(scratch / "cache");
        HostBridge::Install(std::make_shared<RecordingHostBridge>());
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        // Set even when empty, because the settings object is shared: a test without a service
        // must not inherit the address of an earlier test. Like the bridge, the paths and the
        // reachability, it has to be in place before LoadScene starts the loading pipeline.
        ViewSettings::Current().contentBase = contentBase;
        InstallWebPump(tw->world());
        ASSERT_TRUE(tw->LoadScene("Earth1.1")) << tw->log().Joined();
        mm = MainManager::Instance;
        ASSERT_NE(mm, nullptr);
        // Pictures decode on worker threads: give them a moment between frames.
        ASSERT_TRUE(tw->WaitUntil(
            [&] {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                // A failed load ends the wait too, so the test doesn't sit through the whole
                // limit. The check of loadDone after it then tells success from failure and prints
                // the log.
                return mm->loadDone || mm->loadFailed;
            },
            3000));
        ASSERT_TRUE(mm->loadDone) << tw->log().Joined();
        ui = UIMain::Instance;
        ASSERT_NE(ui, nullptr);
    }

    SceneObject* At(const std::string& path) { return ui->gameObject()->FindChild(path); }
    SceneObject* Bg(const std::string& path) { return ui->panelList->FindChild("bg/" + path); }
    // A missing object gives "<missing>", so a wrong path fails the comparison with a readable
    // value. An object that is found must carry a Text, as the component is used without a check.
    std::string TextOf(SceneObject* o) { return o ? o->GetComponent<Text>()->text() : "<missing>"; }
    // A missing object, image or sprite gives an empty name, so a comparison with a real sprite
    // name fails instead of crashing.
    std::string SpriteName(SceneObject* o) {
        auto* img = o ? o->GetComponent<UIImage>() : nullptr;
        return img && img->sprite() ? img->sprite()->name : "";
    }

    // Opens the topic chooser and taps a topic: "btnKn", "btnSc" or "btnLine".
    void ChooseTopic(const char* button) {
        ASSERT_TRUE(Succeeded(tw->Tap("UIMain/btnMenuTopic")));
        ASSERT_TRUE(ui->panelTopic->activeSelf());
        ASSERT_TRUE(Succeeded(tw->Tap(std::string("UIMain/panelTopic/bg/") + button)));
        tw->WaitFrames(30);  // the slides take 0.3 s
    }
    // A playing route puts the side list away; its end button brings the list back.
    void EndRoute() {
        // Does nothing when no route is playing, so callers can use it before every step without
        // knowing the state.
        if (!ui->_btnEndAni->activeSelf()) return;
        ASSERT_TRUE(Succeeded(tw->Tap(ui->_btnEndAni->GetPath())));
        tw->WaitFrames(30);
    }
    void TapCategory(const char* name) {
        // The category is found by its shown text, so its topic's menu has to be on the screen
        // already; call ChooseTopic first when another topic is open. The 30 frames let the side
        // list finish sliding.
        ASSERT_TRUE(Succeeded(tw->TapText(name)));
        tw->WaitFrames(30);
    }

    // The side list's sliding part: 0 shown, 600 out of sight.
    float SideListX() { return RectTransform::Of(ui->panelList->FindChild("bg"))->anchoredPosition().x; }
    // The sub-panel shown, as the panel mode that shows it; -1 for none, 9 for more than one.
    int Mode() {
        int mode = -1;
        // The order is the meaning: a panel's index here is its mode number, so country is 0,
        // common 1, detail 2, 3D 3 and the route list 4. With panels 0 and 2 both active the loop
        // sets 0 and then 9, and 9 stays whatever follows.
        SceneObject* panels[] = {ui->panelCountry, ui->panelCommon, ui->panelDetail, ui->panel3D, ui->panelLine};
        for (int i = 0; i < 5; ++i)
            if (panels[i]->activeSelf()) mode = mode == -1 ? i : 9;
        return mode;
    }
    bool TipShown(const std::string& s) {
        // Either trace is enough: the line in the log or the text on the tip canvas. Tests that
        // care which step raised the tip clear the log before that step.
        if (tw->log().Contains("tip: " + s)) return true;
        return TextOf(tw->world().Find("CanvasTip/cgTip/Text")) == s;
    }
    std::vector<SceneObject*> Children(SceneObject* o) {
        std::vector<SceneObject*> out;
        // A rebuilt list may still hold its old rows until their queued destruction is carried
        // out. Skipping them makes the count that of the new list alone.
        for (int i = 0; i < o->childCount(); ++i)
            if (!o->GetChild(i)->IsDestroyQueued()) out.push_back(o->GetChild(i));
        return out;
    }
    SceneObject* SmallItems() { return Bg("panelCommon/Scroll View/Viewport/Content"); }
    // The names of the shown items of the small item list, row by row.
    std::vector<std::string> ShownItems() {
        std::vector<std::string> out;
        for (SceneObject* row : Children(SmallItems()))
            for (SceneObject* item : Children(row))
                if (item->activeSelf()) out.push_back(TextOf(item->FindChild("name")));
        return out;
    }

    std::unique_ptr<TestWorld> tw;
    std::unique_ptr<globe_test::RecordSceneLookups> lookups;
    // Not owned: both point into the world held by `tw` and are dead once TearDown resets it.
    // gtest builds a new fixture for each test, so they start as null again.
    MainManager* mm = nullptr;
    UIMain* ui = nullptr;
};

// Goes through the topics so that the route topic is entered from both others and left for both
// others. Leftovers of one topic, such as a menu, a marker group or the opened side list, would
// show up in the checks of the next.
TEST_F(UIMainTest, EachTopicSwitchSetsLabelTipMarkersMenusAndTheSideList) {
    Start();
    ASSERT_EQ(ui->curIndex1, 1) << "the view starts on the scenery topic";
    SceneObject* kn = mm->earth->FindChild("Img/KN");
    SceneObject* sc = mm->earth->FindChild("Img/SC");
    SceneObject* menu2 = At("panelMenu2");
    // Before any switch the menu is the start topic's alone, so no two menus lie on each other.
    EXPECT_FALSE(At("panelMenu2/knMenu")->activeSelf());
    EXPECT_TRUE(ui->scMenu2Parent->gameObject()->activeInHierarchy());
    ASSERT_TRUE(Succeeded(tw->TapText("自然奇观"))) << "the scenery category is there to tap";
    // The category is now 0, so the -1 expected after the first switch in the loop proves that
    // switching drops the selection.
    EXPECT_EQ(ui->curIndex2, 0);
    struct Case {
        const char* button;
        int topic;
        const char* label;
        const char* tip;
        bool sideListShown;
        bool knMarkers, scMarkers;
        bool knMenu, scMenu;
    } cases[] = {
        {"btnKn", 0, "知识百科", "已切换至知识百科", false, true, false, true, false},
        {"btnLine", 2, "地球环游", "已切换至地球环游", true, false, false, false, false},
        {"btnSc", 1, "世界美景", "已切换至世界美景", false, false, true, false, true},
        {"btnLine", 2, "地球环游", "已切换至地球环游", true, false, false, false, false},
        {"btnKn", 0, "知识百科", "已切换至知识百科", false, true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Cleared for each case, so that the tip and the single PlayLine counted below belong to
        // this switch and not to an earlier visit to the route topic.
        tw->log().Clear();
        ChooseTopic(c.button);
        EXPECT_FALSE(ui->panelTopic->activeSelf()) << "the chooser closes";
        EXPECT_EQ(ui->curIndex1, c.topic);
        EXPECT_EQ(TextOf(At("btnMenuTopic/Text (LBL)")), c.label);
        EXPECT_TRUE(TipShown(c.tip)) << tw->log().Joined();
        // The comparison is exact, so the slide must have ended on its target and not merely close
        // to it; that is what the frames waited in ChooseTopic are for.
        EXPECT_EQ(SideListX(), c.sideListShown ? 0.0f : 600.0f);
        EXPECT_EQ(ui->IsPanelExpand(), c.sideListShown);
        EXPECT_EQ(kn->activeSelf(), c.knMarkers);
        EXPECT_EQ(sc->activeSelf(), c.scMarkers);
        EXPECT_EQ(menu2->activeSelf(), c.topic != 2);
        EXPECT_EQ(At("panelMenu2/knMenu")->activeSelf(), c.knMenu);
        EXPECT_EQ(ui->scMenu2Parent->gameObject()->activeSelf(), c.scMenu);
        EXPECT_FALSE(ui->isDetailOn());
        // The route topic differs from the other two: it opens its own panel and picks the first
        // route by itself, while they keep the side list away and wait for a category to be
        // tapped.
        if (c.topic == 2) {
            // The route list, with the first route started.
            EXPECT_EQ(Mode(), 4);
            EXPECT_EQ(ui->curIndex2, 0);
            EXPECT_EQ(tw->log().CountContaining("PlayLine"), 1) << "the route's start";
            EXPECT_TRUE(Bg("btnHidePanelList")->activeSelf());
            EXPECT_FALSE(At("panelList/btnShowPanelList")->activeSelf());
        } else {
            EXPECT_EQ(ui->curIndex2, -1);
            EXPECT_FALSE(Bg("btnHidePanelList")->activeSelf());
        }
        // Only the chosen topic button is marked, in the selection colour.
        for (size_t j = 0; j < ui->listTopicButtons.size(); ++j) {
            SceneObject* b = ui->listTopicButtons[j]->gameObject();
            EXPECT_EQ(b->FindChild("select")->activeSelf(), int(j) == c.topic) << b->name;
            const Color want = int(j) == c.topic ? ui->cSelect : ui->cUnSelect;
            EXPECT_EQ(b->GetComponent<RoundedImage>()->color, want) << b->name;
        }
    }
}

TEST_F(UIMainTest, CountriesShowTheListBuiltAtLoadAndOtherCategoriesRebuildTheirs) {
    Start();
    // The packaged country table: how many countries each group holds.
    std::map<std::string, size_t> perGroup;
    size_t total = 0;
    {
        // The expected numbers are counted from the source table instead of being written here, so
        // adding a country to the content doesn't break this test; a new group would, through the
        // check for six.
        std::ifstream tsv(std::filesystem::path(GLOBE_TEST_SOURCE_DIR) / "content/src/countries.tsv");
        std::string line;
        std::getline(tsv, line);
        while (std::getline(tsv, line)) {
            // key, numeric code, alpha-2 code, group, ...
            size_t at = 0;
            // Finds the third tab, the one in front of the group. For a row such as cn, 156, CN,
            // 亚洲 the tabs are at 2, 6 and 9, so `at` ends as 9 and the group starts at 10. The
            // first search starts at 0, later ones just past the last tab, and the loop stops when
            // a tab is missing.
            for (int k = 0; k < 3 && at != std::string::npos; ++k) at = line.find('\t', at + (k ? 1 : 0));
            const size_t end = at == std::string::npos ? at : line.find('\t', at + 1);
            // A line without a tab after its group, a blank one for instance, is not counted.
            if (end == std::string::npos) continue;
            ++perGroup[line.substr(at + 1, end - at - 1)];
            ++total;
        }
    }
    ASSERT_EQ(perGroup.size(), 6u);
    SceneObject* countries = Bg("panelCountry/Scroll View/Viewport/Content");
    // The row objects themselves are kept, not just their number, so the comparisons further down
    // can tell the same rows from rebuilt ones that look alike.
    const std::vector<SceneObject*> built = Children(countries);
    // Six groups, each a heading and its countries two by two.
    size_t rows = 0;
    // One heading plus the countries in pairs, rounded up: a group of 5 takes 1 + 3 = 4 rows.
    for (const auto& [group, n] : perGroup) rows += 1 + (n + 1) / 2;
    EXPECT_EQ(built.size(), rows);
    const std::string count = "(" + std::to_string(total) + ")";
    EXPECT_EQ(TextOf(Bg("panelCountry/txtCount")), count);
    EXPECT_EQ(TextOf(At("panelCountry/bg/title")), "国家列表<size=25><color=#BFBFBF>" + count);
    // Asia's countries six to a row in the large list, then Europe's heading.
    SceneObject* large = At("panelCountry/bg/Scroll View/Viewport/Content");
    EXPECT_EQ(TextOf(large->GetChild(0)->FindChild("Text")), "亚洲");
    EXPECT_EQ(large->GetChild(1)->childCount(), 6);
    // Rounds up to rows of six: 13 countries would give (13 + 5) / 6 = 3 rows. The heading is
    // child 0, so the last Asian row is child `asiaRows`, holding 13 - 12 = 1 country in that
    // example, and the next heading follows at 1 + `asiaRows`.
    const int asiaRows = static_cast<int>((perGroup.at("亚洲") + 5) / 6);
    EXPECT_EQ(large->GetChild(asiaRows)->childCount(), static_cast<int>(perGroup.at("亚洲") - 6 * (asiaRows - 1)));
    EXPECT_EQ(TextOf(large->GetChild(1 + asiaRows)->FindChild("Text")), "欧洲");

    ChooseTopic("btnKn");
    TapCategory("国家");
    EXPECT_EQ(Mode(), 0);
    EXPECT_EQ(SideListX(), 0.0f);
    EXPECT_EQ((std::pair{ui->curIndex1, ui->curIndex2}), (std::pair{0, 0}));
    EXPECT_EQ(Children(countries), built) << "the same rows, not rebuilt";
    EXPECT_TRUE(Bg("btnLargeList")->activeSelf());
    EXPECT_FALSE(Bg("btnLang")->activeSelf());
    EXPECT_TRUE(tw->log().Contains("ShowPanel:0"));
    for (auto& m : ui->listMenuKn)
        EXPECT_EQ(SpriteName(m.get()), m->name == "国家" ? "矩形@2x" : "矩形@2x(1)") << m->name;

    struct Case {
        const char* category;
        const char* title;
        // The small list puts two items in a row, so 43 items make 22 rows and 3 items make 2. The
        // large list holds the items directly, so its child count is the item count.
        size_t rows, largeItems;
        const char* first;
    } cases[] = {
        {"动物", "动物<size=34><color=#BFBFBF> (43)", 22, 43, "孟加拉虎"},
        {"人物", "人物<size=34><color=#BFBFBF> (3)", 2, 3, "爱因斯坦"},
        {"交通与航天", "交通与航天<size=34><color=#BFBFBF> (19)", 10, 19, "北斗卫星"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.category);
        TapCategory(c.category);
        EXPECT_EQ(Mode(), 1);
        EXPECT_EQ(TextOf(Bg("panelCommon/title")), c.title);
        EXPECT_EQ(TextOf(At("panelCommon/bg/title")), c.title);
        EXPECT_EQ(Children(SmallItems()).size(), c.rows);
        EXPECT_EQ(Children(At("panelCommon/bg/Scroll View/Viewport/Content")).size(), c.largeItems);
        EXPECT_EQ(ShownItems().front(), c.first);
        // Filling the common list must leave the country rows alone, since they are built once at
        // load and only shown again later.
        EXPECT_EQ(Children(countries), built);
    }
    // A scenic category from the scenery topic fills the same list.
    ChooseTopic("btnSc");
    TapCategory("古迹遗址");
    EXPECT_EQ((std::pair{ui->curIndex1, ui->curIndex2}), (std::pair{1, 1}));
    EXPECT_EQ(Mode(), 1);
    EXPECT_EQ(Children(SmallItems()).size(), 4u);
    EXPECT_EQ(SpriteName(ui->listMenuSc[1].get()), "矩形@2x");
}

TEST_F(UIMainTest, ResetTopicGoesToSceneryAndMarksTheFirstTopicButton) {
    Start();
    ChooseTopic("btnLine");
    ASSERT_EQ(ui->curIndex1, 2);
    // Called directly, with the route topic open, so that the reset has a selected route, a shown
    // side list and a marked third button to deal with.
    ui->ResetTopic();
    tw->WaitFrames(30);
    EXPECT_EQ((std::pair{ui->curIndex1, ui->curIndex2}), (std::pair{1, -1}));
    EXPECT_EQ(TextOf(At("btnMenuTopic/Text (LBL)")), "世界美景");
    EXPECT_FALSE(ui->panelTopic->activeSelf());
    EXPECT_EQ(SideListX(), 600.0f);
    // The marks don't follow the topic number here. Topic 1 is current, yet button 0 carries the
    // mark and the outline of 6 while button 1 has neither. Button 2 still has the mark it got
    // when the route topic was chosen above.
    SceneObject* b0 = ui->listTopicButtons[0]->gameObject();
    SceneObject* b1 = ui->listTopicButtons[1]->gameObject();
    SceneObject* b2 = ui->listTopicButtons[2]->gameObject();
    EXPECT_TRUE(b0->FindChild("select")->activeSelf());
    EXPECT_EQ(b0->GetComponent<RoundedImage>()->outlineWidth, 6.0f);
    EXPECT_FALSE(b1->FindChild("select")->activeSelf());
    EXPECT_EQ(b1->GetComponent<RoundedImage>()->outlineWidth, 0.0f);
    EXPECT_TRUE(b2->FindChild("select")->activeSelf()) << "the route button is left as it was";
    EXPECT_TRUE(mm->earth->FindChild("Img/SC")->activeSelf());
    EXPECT_FALSE(mm->earth->FindChild("Img/KN")->activeSelf());
}

TEST_F(UIMainTest, BackToTopShowsOnlyForLongListsScrolledPastTheirMiddleRows) {
    Start();
    ChooseTopic("btnKn");
    TapCategory("动物");
    SceneObject* view = Bg("panelCommon/Scroll View");
    auto* scroll = view->GetComponent<ScrollRect>();
    Vector2 over;
    ASSERT_TRUE(Succeeded(tw->driver().Locate("UIMain/panelList/bg/panelCommon/Scroll View", over)));
    // One length on each side of the limit of 12 rows: with 11 the button must stay hidden all the
    // way down, with 24 it must appear part of the way.
    for (int rows : {11, 24}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        // A category of exactly that many rows of two.
        Entities::Content c;
        c.categoryName = "测试";
        // `allData` is optional and starts out empty, so the list has to be created before items
        // can be added.
        c.allData.emplace();
        for (int i = 0; i < 2 * rows; ++i) c.allData->push_back(Entities::AllData{.name = "条目" + std::to_string(i)});
        // Replaces the list of the open category without going through the menu. The frames after
        // it let the old rows go and the new ones be laid out before the wheel turns.
        ui->LoadCommonList(c);
        tw->WaitFrames(2);
        ASSERT_EQ(Children(SmallItems()).size(), size_t(rows));
        bool seenShown = false, seenHiddenBelowTop = false;
        // The position runs from 1 at the top to 0 at the end. The limit of 200 steps ends the
        // loop if the wheel doesn't move the list, and the check after the loop then reports it.
        for (int step = 0; step < 200 && scroll->verticalNormalizedPosition() > 0.001f; ++step) {
            ASSERT_TRUE(Succeeded(tw->Scroll(over, -2)));
            tw->WaitFrames(2);
            const float y = scroll->verticalNormalizedPosition();
            // The limit depends on the length: 24 rows give (24 - 12) / 24 = 0.5, so the button
            // shows in the lower half only. Below 12 rows the fraction would be negative, and
            // exactly 12 give 0, so such lists never call for it.
            const bool want = rows >= 12 && y < float(rows - 12) / float(rows);
            EXPECT_EQ(ui->btnBackToTop->activeSelf(), want) << "at " << y;
            seenShown = seenShown || want;
            // Makes sure the hidden state was also seen away from the top. Without it, a button
            // that shows as soon as the list moves would be caught only by the step checks, and a
            // list that never moved would look right.
            seenHiddenBelowTop = seenHiddenBelowTop || (!want && y < 0.99f);
        }
        EXPECT_LE(scroll->verticalNormalizedPosition(), 0.001f) << "the wheel reached the end";
        EXPECT_EQ(seenShown, rows == 24);
        EXPECT_TRUE(seenHiddenBelowTop);
        if (rows == 24) {
            ASSERT_TRUE(Succeeded(tw->Tap("UIMain/btnBackToTop")));
            EXPECT_FALSE(ui->btnBackToTop->activeSelf());
            EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1.0f);
        }
    }
}

TEST_F(UIMainTest, ClosingTheLargeListKeepsTheChoiceForTheNextCategory) {
    Start();
    ChooseTopic("btnKn");
    TapCategory("动物");
    SceneObject* large = At("panelCommon");
    ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelList/bg/btnLargeList")));
    // The flag is the remembered choice of the large list, separate from whether a large panel is
    // on the screen. The rest of the test relies on the two coming apart.
    EXPECT_TRUE(ui->isLargeListOn);
    EXPECT_TRUE(large->activeSelf());
    EXPECT_FALSE(At("panelCountry")->activeSelf());

    ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelCommon/bg/btnClose")));
    tw->WaitFrames(2);
    EXPECT_FALSE(large->activeSelf());
    EXPECT_EQ(Mode(), -1);
    // Only two frames have passed, far less than the 0.3 s slide, so reaching 600 already means
    // the list was moved without sliding.
    EXPECT_EQ(SideListX(), 600.0f) << "out at once";
    EXPECT_TRUE(ui->isLargeListOn);

    TapCategory("人物");
    EXPECT_TRUE(large->activeSelf()) << "the large list comes back with the next category";
    EXPECT_EQ(TextOf(At("panelCommon/bg/title")), "人物<size=34><color=#BFBFBF> (3)");
    // Closed again, the country category opens the large country list instead.
    ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelCommon/bg/btnClose")));
    TapCategory("国家");
    EXPECT_FALSE(large->activeSelf());
    EXPECT_TRUE(At("panelCountry")->activeSelf());

    // Unlike btnClose, this button gives up the choice itself: the flag goes off and the same
    // category is shown in the small list.
    ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelCountry/bg/btnLargeListOff")));
    EXPECT_FALSE(ui->isLargeListOn);
    EXPECT_FALSE(At("panelCountry")->activeSelf());
    EXPECT_EQ(Mode(), 0) << "back to the small list";
}

TEST_F(UIMainTest, TheFilterShowsTheItemsWhoseShownNameHoldsTheText) {
    Start();
    ChooseTopic("btnKn");
    using Names = std::vector<std::string>;
    struct Case {
        const char* category;
        const char* text;
        Names shown;  // empty with `all` set: every item
        bool all;
    } cases[] = {
        {"动物", "熊", {"棕熊", "大熊猫", "北极熊", "浣熊"}, false},
        {"动物", "骆驼", {"单峰骆驼", "双峰骆驼"}, false},
        {"动物", "恐龙", {}, false},
        {"动物", "", {}, true},
        // Long names are shortened on the screen, and the filter reads what the screen shows.
        {"交通与航天", "Space", {"SpaceX星..."}, false},
        {"交通与航天", "星舰", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.category) + " / " + c.text);
        TapCategory(c.category);
        const size_t rows = Children(SmallItems()).size();
        // Taken before anything is typed, as the expected result for the case with the empty text,
        // which has to leave every item shown.
        const Names all = ShownItems();
        ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelList/bg/panelCommon/InputField")));
        // The empty case types nothing and only presses Return, so it covers submitting an
        // untouched field.
        if (*c.text) {
            ASSERT_TRUE(Succeeded(tw->Type(c.text)));
        }
        tw->PressKey(KeyCode::Return);
        tw->WaitFrames(2);
        EXPECT_EQ(ShownItems(), c.all ? all : c.shown);
        EXPECT_EQ(Children(SmallItems()).size(), rows) << "rows stay";
        // Clear the field for the next case.
        ui->OnEndEdit("");
        if (auto* f = Bg("panelCommon/InputField")->GetComponent<InputField>()) f->SetTextWithoutNotify("");
    }
}

TEST_F(UIMainTest, TheRouteListStartsWithTheFirstRouteAnimatingAndRefusesClosedRoutes) {
    Start();
    ASSERT_EQ(ui->listLine.size(), 3u);
    EXPECT_EQ(TextOf(Bg("panelLine/title")), "环游路线<size=32><color=#BFBFBF>(3)");
    EXPECT_FALSE(Bg("panelLine/txtEmpty")->activeSelf());
    SceneObject* first = ui->listLine[0].get();
    SceneObject* second = ui->listLine[1].get();
    SceneObject* closed = ui->listLine[2].get();
    EXPECT_EQ(TextOf(first->FindChild("C/title")), "丝绸之路");

    // Right after Init, before the route topic was ever opened: the first route is selected
    // and its play icon's animation is started; while the route panel is put away it stands
    // still (nobody sees it), and it runs through the frames once the panel shows.
    EXPECT_TRUE(first->GetComponent<RoundedImage>()->gradient.enabled);
    EXPECT_FALSE(second->GetComponent<RoundedImage>()->gradient.enabled);
    EXPECT_TRUE(first->FindChild("btnPlay")->activeSelf());
    EXPECT_FALSE(second->FindChild("btnPlay")->activeSelf());
    // The routine runs although its panel is hidden; running and visibly changing are separate
    // things, which is why the frames are sampled as well.
    EXPECT_TRUE(ui->_routineAniSprite.IsRunning());
    // Samples the icon 12 times, 3 frames apart, and gathers the distinct sprite names. A still
    // icon gives one name however long it is watched; a running one gives several.
    auto iconFrames = [&] {
        std::set<std::string> frames;
        for (int i = 0; i < 12; ++i) {
            frames.insert(SpriteName(first->FindChild("btnPlay")));
            tw->WaitFrames(3);
        }
        return frames;
    };
    EXPECT_EQ(iconFrames().size(), 1u) << "the hidden icon stands still";
    // The closed route: faded, waiting, no play button.
    EXPECT_TRUE(closed->FindChild("wait")->activeSelf());
    EXPECT_FALSE(closed->FindChild("btnPlay")->activeSelf());
    EXPECT_FLOAT_EQ(closed->FindChild("C")->GetComponent<CanvasGroup>()->alpha, 0.15f);

    ChooseTopic("btnLine");
    ASSERT_EQ(ui->curIndex2, 0);
    // Opening the topic started the first route, and a playing route puts the side list away. It
    // has to be ended before the play icon is visible in the hierarchy and its frames can change.
    EndRoute();
    ASSERT_TRUE(first->FindChild("btnPlay")->activeInHierarchy());
    const std::set<std::string> frames = iconFrames();
    EXPECT_GE(frames.size(), 5u);
    for (const std::string& f : frames) EXPECT_EQ(f.rfind("预合成 1_000", 0), 0u) << f;
    // The order of the cases matters, as each starts from the selection the one before it left.
    // The first route is refused while it is still selected, and starts again only after the
    // second route has taken its place.
    struct Case {
        const char* route;  // tapped by its name
        int curIndex2;      // after the tap
        bool starts;        // the route starts on the globe
        const char* tip;
    } cases[] = {
        {"南极科考之旅", 0, false, "敬请期待"},  // closed: only the tip, the selection stays
        {"丝绸之路", 0, false, nullptr},         // already selected: nothing
        {"郑和下西洋", 1, true, nullptr},
        {"丝绸之路", 0, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        // Done before the log is cleared, so that nothing logged while the previous route ends is
        // counted for this tap.
        EndRoute();
        tw->log().Clear();
        ASSERT_TRUE(Succeeded(tw->TapText(c.route)));
        tw->WaitFrames(2);
        EXPECT_EQ(ui->curIndex2, c.curIndex2);
        for (size_t i = 0; i < ui->listLine.size(); ++i)
            EXPECT_EQ(ui->listLine[i]->GetComponent<RoundedImage>()->gradient.enabled, int(i) == c.curIndex2) << i;
        EXPECT_EQ(tw->log().CountContaining("PlayLine"), c.starts ? 1 : 0);
        if (c.tip) {
            EXPECT_TRUE(TipShown(c.tip));
        }
    }
}

TEST_F(UIMainTest, TheRouteTopicWithNoRoutesSaysSoAndStartsNothing) {
    RouteService service("[]");
    Start(service.Base());
    // The packaged document holds three routes, so an empty list can only have come from the
    // service. These checks keep the test from passing on the fallback content.
    ASSERT_TRUE(mm->lineRoot.content.has_value());
    ASSERT_TRUE(mm->lineRoot.content->empty()) << "the service's empty route document was taken";
    EXPECT_TRUE(ui->listLine.empty());
    ChooseTopic("btnLine");
    EXPECT_EQ(ui->curIndex1, 2);
    EXPECT_EQ(ui->curIndex2, -1);
    EXPECT_EQ(Mode(), 4);
    EXPECT_EQ(SideListX(), 0.0f);
    EXPECT_EQ(TextOf(Bg("panelLine/title")), "环游路线<size=32><color=#BFBFBF>(0)");
    EXPECT_TRUE(Bg("panelLine/txtEmpty")->activeSelf());
    EXPECT_EQ(TextOf(Bg("panelLine/txtEmpty")), "暂无路线");
    EXPECT_FALSE(tw->log().Contains("PlayLine"));
    // The other topics still work after it.
    ChooseTopic("btnKn");
    EXPECT_EQ(ui->curIndex1, 0);
}

TEST_F(UIMainTest, TheRouteTopicWhoseFirstRouteIsClosedOnlyShowsItsTip) {
    // One route whose `state` is 0, which makes it closed. It is also the first in the list, so
    // opening the topic tries to select it and is refused.
    RouteService service(R"([{"id":3,"lineName":"南极科考之旅","state":0,"intro":"坐上科考船"}])");
    Start(service.Base());
    ASSERT_EQ(ui->listLine.size(), 1u);
    // A closed route still counts as a route, so the list is not reported as empty.
    EXPECT_FALSE(Bg("panelLine/txtEmpty")->activeSelf());
    ChooseTopic("btnLine");
    EXPECT_EQ(Mode(), 4);
    // The refused route is not selected: the index stays at -1, unlike with an open first route,
    // where it becomes 0.
    EXPECT_EQ(ui->curIndex2, -1);
    EXPECT_TRUE(TipShown("敬请期待"));
    EXPECT_FALSE(tw->log().Contains("PlayLine"));
}

TEST_F(UIMainTest, AnItemOpensTheDetailAndBackReturnsToItsList) {
    Start();
    struct Case {
        const char* topic;
        const char* category;
        const char* item;
        // The mode of the list the item was tapped in: 0 for the country list, 1 for the common
        // list that both other categories fill. Back has to return to that one.
        int backMode;
    } cases[] = {
        {"btnKn", "国家", "中国", 0},
        {"btnKn", "动物", "斑马", 1},
        {"btnSc", "古迹遗址", "长城", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        ChooseTopic(c.topic);
        TapCategory(c.category);
        tw->log().Clear();
        ASSERT_TRUE(Succeeded(tw->TapText(c.item)));
        tw->WaitFrames(30);
        // The detail shows the record that was tapped.
        EXPECT_EQ(ui->panelDetail->FindChild("title/Viewport/Content/Text")->GetComponent<engine::Text>()->text(),
                  c.item);
        EXPECT_EQ(Mode(), 2);
        EXPECT_TRUE(ui->isDetailOn());
        EXPECT_TRUE(Bg("btnLang")->activeSelf());
        EXPECT_FALSE(Bg("btnLargeList")->activeSelf());
        EXPECT_EQ(SideListX(), 0.0f);
        // The pulse is tied to the open detail: it plays while the detail is shown and must have
        // stopped after Back, as checked below.
        EXPECT_TRUE(mm->sequence.IsPlaying()) << "the item's marker pulses";

        ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelList/bg/panelDetail/btnBack")));
        tw->WaitFrames(2);
        EXPECT_EQ(Mode(), c.backMode);
        EXPECT_FALSE(ui->isDetailOn());
        EXPECT_FALSE(mm->sequence.IsPlaying());
    }
}

TEST_F(UIMainTest, TheCategoryMenuFoldsToItsEdgeAndBack) {
    Start();
    SceneObject* menu2 = At("panelMenu2");
    SceneObject* toggle = At("panelMenu2/btnShowPanelMenu2");
    // `expanded` is the state wanted after the tap. The menu starts unfolded, so the first tap
    // folds it to -138 and the second brings it back to 0.
    for (bool expanded : {false, true}) {
        SCOPED_TRACE(expanded ? "unfolding" : "folding");
        ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelMenu2/btnShowPanelMenu2")));
        tw->WaitFrames(30);
        EXPECT_EQ(ui->isMenu2Expand, expanded);
        EXPECT_EQ(RectTransform::Of(menu2)->anchoredPosition().x, expanded ? 0.0f : -138.0f);
        EXPECT_EQ(SpriteName(toggle), expanded ? "展开-28＊44@2x(1)" : "展开-28＊44@2x(1) 1");
    }
}

TEST_F(UIMainTest, APressOnTheChoosersBackdropReachesTheCategoryBeneath) {
    Start();
    ChooseTopic("btnKn");
    // The last category button lies below the chooser's card, under its backdrop.
    Vector2 beneath;
    // The position is taken while the button is still uncovered, because the driver refuses to
    // find it by text once the chooser is open.
    ASSERT_TRUE(Succeeded(tw->driver().LocateText("风俗文化", beneath)));
    ASSERT_TRUE(Succeeded(tw->Tap("UIMain/btnMenuTopic")));
    ASSERT_TRUE(ui->panelTopic->activeSelf());
    ASSERT_FALSE(tw->driver().LocateText("风俗文化", beneath).ok()) << "covered by the backdrop";
    // Tapped by position, which goes through the real hit test. The single tap must do both
    // things: close the chooser and open the category under it, the fifth one with index 4.
    ASSERT_TRUE(Succeeded(tw->Tap(beneath)));
    tw->WaitFrames(30);
    EXPECT_FALSE(ui->panelTopic->activeSelf());
    EXPECT_EQ((std::pair{ui->curIndex1, ui->curIndex2}), (std::pair{0, 4}));
    EXPECT_EQ(Mode(), 1);
    EXPECT_EQ(TextOf(Bg("panelCommon/title")), "风俗文化<size=34><color=#BFBFBF> (8)");
    EXPECT_EQ(SideListX(), 0.0f);
}

TEST_F(UIMainTest, TheThreeDListTakesTurnsWithTheRouteList) {
    Start();
    SceneObject* content = ui->panel3D->FindChild("Scroll View/Viewport/Content");
    ASSERT_EQ(content->childCount(), 10);
    EXPECT_EQ(TextOf(ui->panel3D->FindChild("title")), "3D列表<size=34><color=#BFBFBF> (10)");
    for (int i = 0; i < content->childCount(); ++i) {
        SceneObject* item = content->GetChild(i);
        // The five background colours repeat along the list, so item 7 has colour 2.
        EXPECT_EQ(item->FindChild("Image")->GetComponent<RoundedImage>()->color, ui->_3DBgColors[size_t(i % 5)]) << i;
        EXPECT_TRUE(item->FindChild("ri360")->activeSelf());
    }
    // Names fit 239 units: a long one is shortened, a short one stays whole.
    auto* longName = content->GetChild(6)->FindChild("name")->GetComponent<Text>();
    // A zero result of rfind from position 0 means the text starts with that name; together with
    // the three dots at the end it shows that only the tail was cut.
    EXPECT_EQ(longName->text().rfind("里约热内卢", 0), 0u) << longName->text();
    EXPECT_EQ(longName->text().substr(longName->text().size() - 3), "...");
    EXPECT_LE(longName->GetPreferredWidth(), 239.0f);
    EXPECT_EQ(TextOf(content->GetChild(8)->FindChild("name")), "首尔塔");

    ChooseTopic("btnLine");
    EndRoute();
    ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelList/bg/panelLine/btn3D")));
    tw->WaitFrames(30);
    EXPECT_EQ(Mode(), 3);
    // The 3D panel hangs on panelList beside `bg`, not inside it, so `bg` can slide out to 600
    // while the 3D list stays in view.
    EXPECT_EQ(SideListX(), 600.0f) << "the route list makes way";
    EXPECT_FALSE(Bg("btnHidePanelList")->activeSelf());
    // A tile opens its model in the model view, in place of the main UI; back there returns.
    ASSERT_TRUE(Succeeded(tw->TapText("埃菲尔铁塔")));
    ASSERT_TRUE(mm->uI3D && mm->uI3D->gameObject()->activeSelf());
    EXPECT_EQ(mm->uI3D->modelUrl, "FG_AFETT");
    EXPECT_FALSE(ui->gameObject()->activeSelf());
    ASSERT_TRUE(Succeeded(tw->Tap("UI3D/btnBack")));
    ASSERT_TRUE(ui->gameObject()->activeSelf());
    // The main UI was switched off as a whole while the model was shown, and the panels keep their
    // own flags through that, so the 3D list is still the open one.
    EXPECT_EQ(Mode(), 3);

    ASSERT_TRUE(Succeeded(tw->Tap("UIMain/panelList/panel3D/btnBack")));
    tw->WaitFrames(2);
    EXPECT_EQ(Mode(), 4);
    EXPECT_EQ(SideListX(), 0.0f);
    EXPECT_TRUE(Bg("btnHidePanelList")->activeSelf());
}

}  // namespace
