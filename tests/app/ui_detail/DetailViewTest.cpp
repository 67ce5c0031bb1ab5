// The detail view on the globe scene as it ships: the real scene files and packaged content,
// the narration and lyric files served by a real HTTP server on 127.0.0.1 from a copy of the
// packaged audio storage, null-device audio that advances with the frames, and the detail's
// controls pressed through the real input feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/AppComponents.h"
#include "app/audio/AudioManager.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthLine.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/main/ViewSettings.h"
#include "app/startup/HostBridge.h"
#include "app/ui/UIMain.h"
#include "engine/assets/Assets.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/net/Network.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/render/Sprite.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Controls.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "tests/engine/assets/AssetTestServer.h"
#include "tests/support/Interaction.h"
#include "tests/support/SceneLookups.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// The packaged storage is a source to link to and to restore from. Tests change the links in their
// own scratch store and leave these files as they are.
const fs::path kAudioStore = fs::path(GLOBE_TEST_DATA_DIR) / "audioAndlrc";

// One call of the explore-record uploader, fields in the order of its arguments. The defaulted
// comparison lets a test check a whole report, or the whole list of them, in one expectation.
struct Upload {
    int explainId, duration, durationEn;
    bool operator==(const Upload&) const = default;
};

// SetUp prepares the process-wide parts (paths, cache, host bridge, uploader, server address) but
// loads no scene, so a test can still change files in the store before it calls Start. The Open
// helpers and the readers below them need Start to have run, because they go through the scene's
// managers and the content those have loaded.
class DetailView : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppComponents();
        tw = std::make_unique<TestWorld>();
        lookups = std::make_unique<globe_test::RecordSceneLookups>();
        InstallWebPump(tw->world());
        scratch = fs::path(GLOBE_TEST_BINARY_DIR) / "ui-detail-test" /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Leftovers of an earlier run must go first: creating a link over an existing name fails,
        // and files kept in the old cache folder could stand in for what the server is meant to
        // deliver.
        fs::remove_all(scratch);
        Paths::SetWritableDataDir(scratch / "writable");
        Assets::SetCacheFolder(scratch / "cache");
        Network::OverrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        HostBridge::Install(std::make_shared<RecordingHostBridge>());
        // Reports are kept in the order they come, so a test can look at the last one or clear the
        // list and count from there.
        AudioManager::SetExploreRecordUploader([this](int id, int d, int dEn) { uploads.push_back({id, d, dEn}); });
        // The packaged storage, file by file, so a test can replace or spoil one of them.
        store = scratch / "store" / "audioAndlrc";
        fs::create_directories(store);
        for (const auto& e : fs::directory_iterator(kAudioStore))
            fs::create_symlink(fs::absolute(e.path()), store / e.path().filename());
        // The server's root is one level above the audio folder, which is why request counts are
        // asked for with the "audioAndlrc/" prefix. Its address is known only now, so the audio
        // base is set after it and before any scene loads.
        server = std::make_unique<assets_test::FolderServer>(scratch / "store");
        ViewSettings::Current().audioBase = server->Base() + "/audioAndlrc";
    }
    void TearDown() override {
        // The order matters: the world goes while the server still stands, so nothing in the scene
        // is left asking a server that is gone. The client's idle connections are closed next,
        // before the server they lead to.
        lookups.reset();
        tw.reset();
        WebClient::Default().CloseIdleConnections();
        server.reset();
        HostBridge::Install(nullptr);
    }

    // The globe scene, run until its loading pipeline is done.
    void Start() {
        ASSERT_TRUE(tw->LoadScene("Earth1.1")) << tw->log().Joined();
        mm = MainManager::Instance;
        ASSERT_NE(mm, nullptr);
        // Waiting for either flag ends the wait as soon as loading fails, instead of running
        // through all 3000 frames. The next check then tells the two outcomes apart and prints the
        // log.
        ASSERT_TRUE(StepUntil([&] { return mm->loadDone || mm->loadFailed; }));
        ASSERT_TRUE(mm->loadDone) << tw->log().Joined();
        ui = UIMain::Instance;
        am = AudioManager::Instance;
        ASSERT_TRUE(ui && am);
    }

    // Frames with a little real time between them, so transfers can move.
    template <class Pred>
    bool StepUntil(Pred done, int maxFrames = 3000) {
        // A frame runs before the condition is first looked at, so even a condition that already
        // holds costs one step. The limit counts frames, not seconds: the default 3000 sleep for
        // at least 0.9 s in total, plus the time the steps take.
        for (int i = 0; i < maxFrames; ++i) {
            tw->Step();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return false;
    }
    // Runs a fixed number of frames, for checks that something settles or that nothing more
    // happens. Use StepUntil when there is a condition to wait for.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            tw->Step();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    }

    // The detail shown in the side list panel, as a list's item click leaves it.
    void ShowDetailPanel() {
        // These calls show the panel without loading a record, so the callers load the detail
        // first.
        ui->ShowPanel(2);
        ui->ShowPanelList(true, nullptr, 0);
        Frames(3);
    }
    // Through the screen: the topic chooser, the category menu and the list.
    void OpenByTaps(const char* topic, const char* category, const std::string& item) {
        ASSERT_TRUE(Succeeded(tw->Tap(ui->btnMenuTopic->gameObject()->GetPath())));
        ASSERT_TRUE(Succeeded(tw->Tap(ui->panelTopic->FindChild(topic)->GetPath())));
        // The entry tapped next is found by its text, so the menu gets time to come up before the
        // tap looks for it.
        Frames(30);
        ASSERT_TRUE(Succeeded(tw->TapText(category))) << tw->log().Joined();
        Frames(30);
        ASSERT_TRUE(Succeeded(tw->TapText(item)));
        Frames(3);
    }
    // Skips the screen and takes the record straight from the loaded content. Topic 0 reads the
    // knowledge document and any other value the scenic one, so routes can't be opened this way.
    // Category 0 of the knowledge document holds the countries, so its items start at category 1:
    // (0, 1, 0) is the Bengal tiger.
    void OpenItem(int topic, int category, int index) {
        const Entities::Root& root = topic == 0 ? mm->knRoot : mm->scRoot;
        ui->SetCurIndex(topic, category);
        ui->LoadDetail((*(*root.content)[size_t(category)].allData)[size_t(index)], 0.1f, true);
        ui->isDetailOn(true);
        ShowDetailPanel();
    }
    // Countries sit one level deeper than other items, in groups under category 0 of the knowledge
    // document, so both numbers count from 0 inside that category: (0, 0) is China and (0, 1)
    // Japan.
    void OpenCountry(int group, int index) {
        ui->SetCurIndex(0, 0);
        ui->LoadDetail(Country(group, index), 0.1f, true);
        ui->isDetailOn(true);
        ShowDetailPanel();
    }
    // Returns a reference into the manager's loaded content, not a copy. The indexes aren't
    // checked, so they must exist in the document.
    const Entities::CountryList& Country(int group, int index) const {
        return (*(*(*mm->knRoot.content)[0].allCountryData)[size_t(group)].countryList)[size_t(index)];
    }

    // A missing object or text comes back as a message in angle brackets instead of a crash, so a
    // failed comparison shows which path was wrong and which components were found there.
    std::string TextAt(SceneObject* root, const char* path) const {
        SceneObject* o = root->FindChild(path);
        if (!o) return "<no " + std::string(path) + ">";
        auto* t = o->GetComponent<Text>();
        if (!t) {
            std::string s = "<no text on " + std::string(path) + ":";
            for (auto& c : o->components()) s += std::string(" ") + typeid(*c).name();
            return s + ">";
        }
        return t->text();
    }
    std::string Title() const { return TextAt(ui->panelDetail.get(), "title/Viewport/Content/Text"); }
    // The raw text with its colour tags, which is what lets tests find the lit line by its markup.
    std::string Body() const { return ui->_detailText->text(); }
    // Some buttons carry the picture themselves and others on a child called "Image", so the child
    // is tried second. The path has to exist; only a missing sprite is answered with a
    // placeholder.
    std::string IconName(SceneObject* root, const char* path) const {
        SceneObject* o = root->FindChild(path);
        auto* img = o->GetComponent<UIImage>();
        if (!img) img = o->FindChild("Image")->GetComponent<UIImage>();
        return img->sprite() ? img->sprite()->name : "<none>";
    }
    AudioSource* Narration() const { return &am->asItem->source(); }
    std::string NarrationClip() const { return Narration()->clip ? Narration()->clip->name : "<none>"; }
    // The name is compared as well as the playing state, because the previous narration can still
    // be on the channel while the new file is on its way.
    bool NarrationPlaying(const std::string& clip) const {
        return Narration()->clip && Narration()->clip->name == clip && Narration()->IsPlaying();
    }

    std::unique_ptr<TestWorld> tw;
    std::unique_ptr<globe_test::RecordSceneLookups> lookups;
    std::unique_ptr<assets_test::FolderServer> server;
    fs::path scratch, store;
    std::vector<Upload> uploads;
    // Not owned: Start fills these in, and they point into the scene, so they are good only while
    // the world lives.
    MainManager* mm = nullptr;
    UIMain* ui = nullptr;
    AudioManager* am = nullptr;
};

TEST_F(DetailView, AnOpenedItemShowsItsRecordAndLightsTheLyricLineOfTheNarrationsPosition) {
    Start();
    // The Bengal tiger, first of the knowledge document's animals.
    OpenByTaps("bg/btnKn", "动物", "孟加拉虎");
    EXPECT_TRUE(ui->isDetailOn());
    EXPECT_TRUE(ui->panelDetail->activeInHierarchy());
    EXPECT_EQ(Title(), "孟加拉虎");
    EXPECT_NE(Body().find("孟加拉虎身上有漂亮的黑色条纹"), std::string::npos) << Body();
    SceneObject* d = ui->panelDetail.get();
    auto* picture = d->FindChild("PImage/riCountry")->GetComponent<UIImage>();
    ASSERT_NE(picture->sprite(), nullptr) << "the cover picture from the common atlas";
    EXPECT_EQ(picture->sprite()->name, "mengjialahu");
    EXPECT_TRUE(d->FindChild("PImage/piCountry")->activeSelf());
    EXPECT_EQ(TextAt(d, "PImage/piCountry/Text"), "孟加拉国");
    EXPECT_FALSE(d->FindChild("PImage/piModel")->activeSelf());

    ASSERT_TRUE(StepUntil([&] { return NarrationPlaying("mengjialahu_zh.mp3"); })) << tw->log().Joined();
    // The same id heads the report checked at the end of this test.
    EXPECT_EQ(am->explainId, 2001);
    // The lyric is a separate file from the narration, so it gets its own wait after the sound has
    // started.
    ASSERT_TRUE(StepUntil([&] { return ui->lyric->GetItems().size() == 3; })) << tw->log().Joined();
    const std::vector<LyricItem> lines = ui->lyric->GetItems();

    // Each line is lit while the narration is inside it, the others stay plain.
    for (size_t k = 0; k < lines.size(); ++k) {
        SCOPED_TRACE(lines[k].mText);
        // The position is in seconds and the timestamps are in milliseconds. Waiting until 300 ms
        // into the line, so past 1.3 s for a line at 1000, keeps the check clear of the moment of
        // change, and the frames after it let the view's tick catch up.
        ASSERT_TRUE(StepUntil([&] { return am->GetItemPos() * 1000 > lines[k].mTimestamp + 300; }, 1200));
        Frames(7);
        EXPECT_NE(Body().find("<color=#FF7732>" + lines[k].mText + "</color>"), std::string::npos) << Body();
        // The first and the last opening tag are at the same place, so there is just one. The
        // check before this one rules out that both searches found nothing.
        EXPECT_EQ(Body().find("<color="), Body().rfind("<color=")) << "one line lit";
        EXPECT_EQ(IconName(d, "btnPlay"), "暂停按钮@3x");
        // As of the last tick, at most 0.1 s ago.
        const std::string left = TextAt(d, "Slider/txtLeft");
        // The label may be one tick old. At 5.05 s it can still show a time taken just before 5 s,
        // and 5.05 - 0.11 = 4.94 covers that; 0.11 is the tick's 0.1 with a little room.
        EXPECT_TRUE(left == EarthExtention::GetFormatTime(am->GetItemPos()) ||
                    left == EarthExtention::GetFormatTime(am->GetItemPos() - 0.11f))
            << left;
    }
    EXPECT_EQ(TextAt(d, "Slider/txtRight"), EarthExtention::GetFormatTime(am->GetItemLength()));
    // The slider holds the fraction played, from 0 to 1, and it too may be a tick behind, hence
    // the tolerance.
    EXPECT_NEAR(ui->slider->value(), am->GetItemPos() / am->GetItemLength(), 0.02f);

    // The play button pauses; the icons turn back to play and the position holds.
    ASSERT_TRUE(Succeeded(tw->Tap(d->FindChild("btnPlay")->GetPath())));
    Frames(8);
    EXPECT_FALSE(Narration()->IsPlaying());
    // The position is read after the pause has taken hold, then compared after 30 more frames, so
    // a narration still creeping on would show.
    const float held = am->GetItemPos();
    Frames(30);
    EXPECT_FLOAT_EQ(am->GetItemPos(), held);
    EXPECT_EQ(IconName(d, "btnPlay"), "播放按钮@3x");
    EXPECT_EQ(IconName(ui->popDetail.get(), "btnPlay"), "播放按钮@3x");
    // The time is cut to whole seconds, not rounded: a pause at 7.9 s reports 7. The last number
    // is 0 because no English narration was played.
    EXPECT_EQ(uploads.back(), (Upload{2001, int(held), 0})) << "a pause reports the time so far";
}

TEST_F(DetailView, TheEndOfANarrationIsReportedOnceWithItsFullLength) {
    Start();
    OpenCountry(0, 0);
    ASSERT_TRUE(StepUntil([&] { return NarrationPlaying("zhongguo_zh.mp3"); }));
    // Both the length and the seek close to the end are used below, so the whole clip has to be in
    // first.
    ASSERT_TRUE(StepUntil([&] { return Narration()->clip->IsStreamComplete(); }));
    // The mini player is shown by hand, so that finding it hidden later proves the end of the
    // narration put it away.
    ui->popDetail->SetActive(true);
    const float length = am->GetItemLength();
    am->SetItemPos(length - 0.3f);
    // Cleared after the seek, so the list holds just what the end itself reports.
    uploads.clear();
    ASSERT_TRUE(StepUntil([&] { return am->isItemStop; }, 120));
    // The extra frames give a second report the chance to appear; without them "once" would not be
    // tested.
    Frames(60);
    EXPECT_EQ(uploads, (std::vector<Upload>{{1001, int(length), 0}}));
    EXPECT_FALSE(ui->popDetail->activeSelf()) << "the mini player goes with its narration";
    EXPECT_FALSE(ui->panelList->FindChild("btnShowPanelList")->activeSelf());
    EXPECT_EQ(IconName(ui->panelDetail.get(), "btnPlay"), "播放按钮@3x");

    // Played again and paused at exactly 0, it counts as ended once more on the next tick.
    ASSERT_TRUE(Succeeded(tw->Tap(ui->panelDetail->FindChild("btnPlay")->GetPath())));
    Frames(3);
    am->SetItemPos(0);
    Narration()->Pause();
    Frames(8);
    // The first report is still in the list, so two means one more. It carries the full length
    // again, although the position is 0.
    EXPECT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads.back(), (Upload{1001, int(length), 0}));
}

TEST_F(DetailView, TheSliderSeeksOnReleaseAndShowsTheTimeWhileHeld) {
    Start();
    OpenItem(1, 0, 0);
    ASSERT_TRUE(StepUntil([&] { return Narration()->IsPlaying() && Narration()->clip->IsStreamComplete(); }));
    Vector3 c[4];
    // Corners 0 and 1 give the area's middle height, and corners 0 and 2 its left and right edges.
    ui->slider->gameObject()->FindChild("Handle Slide Area")->GetComponent<RectTransform>()->GetWorldCorners(c);
    const float y = (c[0].y + c[1].y) / 2;
    // The drag starts 2 pixels inside the left edge and ends at three quarters of the width: with
    // edges at 100 and 500 it runs from 102 to 400.
    const Vector2 from(c[0].x + 2, y), to(c[0].x + (c[2].x - c[0].x) * 0.75f, y);
    SceneObject* label = ui->slider->gameObject()->FindChild("Handle Slide Area/Handle/Text");
    ASSERT_TRUE(Succeeded(tw->Drag(from, to, 12)));
    Frames(2);
    EXPECT_FALSE(label->activeSelf()) << "the time label goes with the finger";
    EXPECT_FALSE(ui->isSliderOp);
    // The narration plays on for the frames after the release, so the position may be slightly
    // past the point of the seek.
    EXPECT_NEAR(am->GetItemPos() / am->GetItemLength(), 0.75f, 0.03f);
    EXPECT_EQ(label->GetComponent<Text>()->text(),
              EarthExtention::GetFormatTime(am->GetItemLength() * ui->slider->value()));

    // While held, the tick leaves the value to the finger.
    ui->OnSliderPointerDown();
    EXPECT_TRUE(label->activeSelf());
    // Stands in for the finger moving the handle. The narration is still near 0.75, so a tick that
    // wrote the slider during the next frames would move it visibly away from 0.25.
    ui->slider->SetValue(0.25f);
    Frames(12);
    EXPECT_FLOAT_EQ(ui->slider->value(), 0.25f);
    ui->OnSliderPointerUp();
    // Read with no frame in between, so the seek itself is measured and the tolerance can be
    // tighter than after the drag.
    EXPECT_NEAR(am->GetItemPos() / am->GetItemLength(), 0.25f, 0.01f);
}

TEST_F(DetailView, TheBodyScrollsWithTheLitLineOfATwentyLineLyric) {
    // The tiger's Chinese lyric replaced by twenty long lines, half a second apart from 1 s.
    fs::remove(store / "mengjialahu_zh.lrc");
    // The link was removed first, so this makes a new file. Opening the link for writing would
    // have written through it into the packaged lyric.
    std::ofstream lrc(store / "mengjialahu_zh.lrc");
    std::vector<std::string> texts;
    for (int k = 0; k < 20; ++k) {
        texts.push_back("第" + std::to_string(k) + "句：孟加拉虎是游泳高手，还会在红树林里捉鱼。");
        lrc << "[00:" << (k < 18 ? "0" : "") << (1 + k / 2) << "." << (k % 2 ? "50" : "00") << "]" << texts.back()
            << "\n";
    }
    // Closed before the scene starts, so the server finds the file complete on disk.
    lrc.close();
    Start();
    OpenItem(0, 1, 0);
    ASSERT_TRUE(StepUntil([&] { return Narration()->IsPlaying() && ui->lyric->GetItems().size() == 20; }));
    // With the narration paused, the positions set below stay put while the frames run.
    am->PauseItem();
    auto* scroll = ui->panelDetail->FindChild("Scroll View")->GetComponent<ScrollRect>();
    Text* body = ui->_detailText.get();
    // Measures the first k lines laid end to end, which is the text standing before line k. With k
    // = 20 it is the whole lyric.
    auto widthOfFirst = [&](int k) {
        std::string s;
        for (int i = 0; i < k; ++i) s += texts[size_t(i)];
        return body->GetPreferredWidth(s);
    };
    struct Case {
        const char* name;
        float at;  // seconds
        int lit;   // -1 none
        float correction;
    } cases[] = {
        {"before the first line", 0.5f, -1, -0.025f},
        {"line 3, seventeen lines after it", 2.6f, 3, -0.025f},
        {"line 18, two lines after it", 10.1f, 18, 0.06f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        am->SetItemPos(c.at);
        Frames(8);
        const float W = body->preferredWidth();
        // With nothing lit the whole text counts as standing before, so the share is 1 and the
        // body rests at 1 - (1 - 0.025) = 0.025, almost at its end.
        const float w = c.lit < 0 ? widthOfFirst(20) : widthOfFirst(c.lit);
        EXPECT_EQ(Body().find("<color=") == std::string::npos, c.lit < 0);
        if (c.lit >= 0) {
            EXPECT_NE(Body().find("<color=#FF7732>" + texts[size_t(c.lit)] + "</color>"), std::string::npos);
        }
        EXPECT_NEAR(scroll->verticalNormalizedPosition(), std::clamp(1 - (w / W + c.correction), 0.0f, 1.0f), 0.01f);
    }
    // The last case once more without the clamp: about 1 - (0.9 + 0.06) = 0.04, so the correction
    // shows by itself and not the limit at 0.
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1 - (widthOfFirst(18) / body->preferredWidth() + 0.06f), 0.01f);

    // Dragging the body to read on stops it following the narration.
    ui->UpdateLyricPos(false);
    scroll->SetVerticalNormalizedPosition(0.8f);
    am->SetItemPos(2.6f);
    Frames(8);
    EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.8f, 0.01f);
}

TEST_F(DetailView, TheLanguageSwitchReloadsTheOpenRecordInEnglish) {
    Start();
    struct Case {
        const char* name;
        std::function<void()> open;
        std::string zh, en, enClip;
    } cases[] = {
        {"a country opened from the globe", [&] { OpenCountry(0, 0); }, "中国", "China", "zhongguo_en.mp3"},
        {"a scenic spot", [&] { OpenItem(1, 0, 0); }, (*(*mm->scRoot.content)[0].allData)[0].name.value(),
         (*(*mm->scRoot.content)[0].allData)[0].nameEn.value(), ""},
        {"the Moon",
         [&] {
             ui->LoadMoon();
             ShowDetailPanel();
         },
         "月球", "The Moon", "yueqiu_en.mp3"},
    };
    // The scene is shared by the cases, so each one ends by switching back to Chinese, and the
    // next begins by checking that it opens in language 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        EXPECT_EQ(ui->lang, 0);
        EXPECT_EQ(Title(), c.zh);
        ASSERT_TRUE(StepUntil([&] { return Narration()->IsPlaying(); }));
        Frames(20);
        ASSERT_TRUE(Succeeded(tw->Tap(ui->panelList->FindChild("bg/btnLang")->GetPath())));
        // The language, icon and title are checked straight after the tap because they change at
        // once. The clip needs a download, so it is waited for below.
        EXPECT_EQ(ui->lang, 1);
        EXPECT_EQ(IconName(ui->panelList.get(), "bg/btnLang/bg"), "英文@3x");
        EXPECT_EQ(Title(), c.en);
        ASSERT_TRUE(StepUntil([&] { return Narration()->clip && Narration()->clip->name.ends_with("_en.mp3"); }));
        if (!c.enClip.empty()) {
            EXPECT_EQ(NarrationClip(), c.enClip);
        }
        EXPECT_EQ(am->lang, 1);
        ASSERT_TRUE(StepUntil([&] { return !ui->lyric->GetItems().empty(); }));
        // Back to Chinese for the next case, by the same button.
        ASSERT_TRUE(Succeeded(tw->Tap(ui->panelList->FindChild("bg/btnLang")->GetPath())));
        EXPECT_EQ(Title(), c.zh);
        EXPECT_EQ(IconName(ui->panelList.get(), "bg/btnLang/bg"), "中文@3x");
    }
}

TEST_F(DetailView, PreviousAndNextWrapInsideACategoryAndAcrossTheCountryGroups) {
    Start();
    const auto& spots = *(*mm->scRoot.content)[0].allData;
    const auto& groups = *(*mm->knRoot.content)[0].allCountryData;
    const auto& asia = *groups[0].countryList;
    SceneObject* d = ui->panelDetail.get();
    // The paths are taken once, since the same two buttons serve every record opened here.
    const std::string prev = d->FindChild("btnPrev")->GetPath(), next = d->FindChild("btnNext")->GetPath();

    OpenItem(1, 0, 0);
    ASSERT_TRUE(Succeeded(tw->Tap(prev)));
    EXPECT_EQ(Title(), spots.back().name.value()) << "previous of the first is the last";
    ASSERT_TRUE(Succeeded(tw->Tap(next)));
    EXPECT_EQ(Title(), spots.front().name.value()) << "next of the last is the first";
    ASSERT_TRUE(Succeeded(tw->Tap(next)));
    EXPECT_EQ(Title(), spots[1].name.value());
    // The titles follow the taps at once while the audio lags behind, so this waits for the
    // narration of the record the three taps ended on.
    ASSERT_TRUE(StepUntil([&] { return NarrationClip() == spots[1].audioUrl.value(); }));

    // Countries: out of Asia into Europe, and from the first country back to the last group.
    OpenCountry(0, int(asia.size()) - 1);
    ASSERT_TRUE(Succeeded(tw->Tap(next)));
    EXPECT_EQ(Title(), groups[1].countryList->front().name.value());
    EXPECT_EQ(*ui->curCountryList, groups[1].countryList->front());
    ASSERT_TRUE(Succeeded(tw->Tap(prev)));
    EXPECT_EQ(Title(), asia.back().name.value());
    OpenCountry(0, 0);
    ASSERT_TRUE(Succeeded(tw->Tap(prev)));
    EXPECT_EQ(Title(), groups.back().countryList->back().name.value());
    ASSERT_TRUE(Succeeded(tw->Tap(next)));
    EXPECT_EQ(Title(), asia.front().name.value());

    // English chosen stays English on the next country; opening from the list resets it.
    ASSERT_TRUE(Succeeded(tw->Tap(ui->panelList->FindChild("bg/btnLang")->GetPath())));
    ASSERT_TRUE(Succeeded(tw->Tap(next)));
    EXPECT_EQ(ui->lang, 1);
    EXPECT_EQ(Title(), asia[1].nameEn.value());
    OpenCountry(0, 0);
    // Opening a record afresh starts in Chinese again, unlike stepping to a neighbour, which kept
    // the chosen language.
    EXPECT_EQ(ui->lang, 0);
}

TEST_F(DetailView, TheTopCardSpeaksTheNameAndThenTheEnglishName) {
    Start();
    const Entities::CountryList& china = Country(0, 0);
    mm->ShowPanelTop(china);
    SceneObject* card = ui->panelTop.get();
    EXPECT_TRUE(card->activeSelf());
    EXPECT_EQ(TextAt(card, "bg/Text (LBL)"), "中国");
    EXPECT_EQ(TextAt(card, "bg/Text (LBL) (1)"), "China");
    AudioSource* name = &am->asItemName->source();
    ASSERT_TRUE(
        StepUntil([&] { return name->clip && name->clip->name == "zhongguo_name_zh.mp3" && name->IsPlaying(); }));
    // Counted at the server, so this shows the file has not even been asked for, which silence on
    // the channel alone would not prove.
    EXPECT_EQ(server->Requests("audioAndlrc/zhongguo_name_en.mp3"), 0);
    // The English name is asked for only once the spoken name has had its length.
    ASSERT_TRUE(StepUntil([&] { return name->clip->name == "zhongguo_name_en.mp3"; }, 600)) << tw->log().Joined();
    EXPECT_TRUE(name->IsPlaying());
    EXPECT_EQ(server->Requests("audioAndlrc/zhongguo_name_en.mp3"), 1);

    // A tap on the card opens the detail at once and drops the English name still pending.
    mm->ShowPanelTop(Country(0, 1));
    // The tap has to come while the Chinese name is on the channel, for that is when the English
    // one is still waiting its turn.
    ASSERT_TRUE(StepUntil([&] { return name->clip->name == "riben_name_zh.mp3"; }));
    ASSERT_TRUE(Succeeded(tw->Tap(card->FindChild("bg")->GetPath())));
    EXPECT_FALSE(card->activeSelf());
    EXPECT_TRUE(ui->isDetailOn());
    EXPECT_EQ(Title(), "日本");
    // That something doesn't happen can be shown only by outlasting the wait, so these frames give
    // a name left pending ample time to be requested.
    Frames(240);
    EXPECT_EQ(server->Requests("audioAndlrc/riben_name_en.mp3"), 0);
    EXPECT_TRUE(NarrationPlaying("riben_zh.mp3"));

    // The backdrop: a drag leaves the card, a plain release closes it.
    mm->ShowPanelTop(china);
    ASSERT_TRUE(Succeeded(tw->Drag(Vector2(60, 300), Vector2(260, 300), 10)));
    EXPECT_TRUE(card->activeSelf());
    ASSERT_TRUE(Succeeded(tw->Tap(Vector2(60, 360))));
    EXPECT_FALSE(card->activeSelf());
}

TEST_F(DetailView, AFileThatCannotBeHadLeavesThePanelWithItsTextsAndALineNamingIt) {
    // Missing takes the file away, Damaged puts bytes in its place that are no audio or lyric, and
    // ServerDown takes the whole server away.
    enum class Spoil { Missing, Damaged, ServerDown };
    struct Case {
        const char* name;
        const char* file;
        Spoil spoil;
    } cases[] = {
        {"missing narration", "mengjialahu_zh.mp3", Spoil::Missing},
        {"damaged narration", "mengjialahu_zh.mp3", Spoil::Damaged},
        {"missing lyric", "mengjialahu_zh.lrc", Spoil::Missing},
        {"damaged lyric", "mengjialahu_zh.lrc", Spoil::Damaged},
        {"missing music", "music_animal.mp3", Spoil::Missing},
        {"storage down", "mengjialahu_zh.mp3", Spoil::ServerDown},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A good narration first: a failed one must not take its place on the channel.
        OpenCountry(0, 0);
        // The good clip must be completely in before the storage is touched; otherwise stopping
        // the server could cut it short and spoil what the channel is expected to keep.
        ASSERT_TRUE(
            StepUntil([&] { return NarrationPlaying("zhongguo_zh.mp3") && Narration()->clip->IsStreamComplete(); }));
        // This removes the link, not the packaged file behind it, and so lets the damaged case
        // write a file of its own under the same name.
        fs::remove(store / c.file);
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the load asks for it.
        if (c.spoil == Spoil::Damaged) std::ofstream(store / c.file) << std::string(4096, '\x5a') << "not what it says";
        if (c.spoil == Spoil::ServerDown) {
            WebClient::Default().CloseIdleConnections();
            server.reset();
        }
        // Several cases name the same file, so a warning left over from the one before would
        // satisfy the wait below at once.
        tw->log().Clear();
        const Entities::AllData& tiger = (*(*mm->knRoot.content)[1].allData)[0];
        ui->SetCurIndex(0, 1);
        ui->LoadDetail(tiger, 0.1f, true);
        // The item's own music comes with the top card.
        if (std::string(c.file).starts_with("music")) ui->ShowPanelTop(tiger);
        auto named = [&] {
            for (const LogRecord& r : tw->log().Records())
                if (r.level >= LogLevel::Warning && r.text.find(c.file) != std::string::npos) return true;
            return false;
        };
        ASSERT_TRUE(StepUntil(named, 600)) << tw->log().Joined();
        Frames(60);  // every load of this case has ended
        EXPECT_EQ(Title(), "孟加拉虎");
        EXPECT_FALSE(Body().empty());
        // Narration cases only. Music doesn't use this channel, and with a lyric or the music
        // spoiled the tiger's narration still loads and replaces the earlier clip.
        if (std::string(c.file).ends_with(".mp3") && c.file != std::string("music_animal.mp3")) {
            EXPECT_EQ(NarrationClip(), "zhongguo_zh.mp3") << "the channel keeps its clip";
            EXPECT_EQ(TextAt(ui->panelDetail.get(), "Slider/txtRight"),
                      EarthExtention::GetFormatTime(am->GetItemLength()));
        }
        // Without a usable lyric the body falls back to the record's own text, with no line lit.
        if (std::string(c.file).ends_with(".lrc")) {
            EXPECT_EQ(Body(), EarthExtention::To1String(tiger.audioText));
        }
        // Put the storage back as it was.
        if (c.spoil == Spoil::ServerDown) server = std::make_unique<assets_test::FolderServer>(scratch / "store");
        // Removing a name that isn't there is no error, so the same lines restore a missing and a
        // damaged file. The damaged one has to go before the link can be made.
        fs::remove(store / c.file);
        fs::create_symlink(fs::absolute(kAudioStore / c.file), store / c.file);
        // A newly started server may have another address, so the base is taken from it again for
        // the next case.
        ViewSettings::Current().audioBase = server->Base() + "/audioAndlrc";
        mm->aAManager->p = ViewSettings::Current().audioBase;
    }
}

TEST_F(DetailView, ThePendingEnglishNameGivesWayToANewerOneOrAStop) {
    Start();
    AudioSource* name = &am->asItemName->source();
    mm->PlayEnAudio("riben_name_en.mp3", 0.5f);
    mm->PlayEnAudio("faguo_name_en.mp3", 0.5f);
    // Waits for any name to play rather than for the expected one, so if the replaced request won,
    // the next check would show it.
    ASSERT_TRUE(StepUntil([&] { return name->clip && name->IsPlaying(); }));
    EXPECT_EQ(name->clip->name, "faguo_name_en.mp3");
    EXPECT_EQ(server->Requests("audioAndlrc/riben_name_en.mp3"), 0);
    mm->PlayEnAudio("riben_name_en.mp3", 0.2f);
    mm->StopEnAudio();
    // The frames outlast the 0.2 s delay. The count covers the whole test, so 0 means neither of
    // the two requests for this file went out.
    Frames(60);
    EXPECT_EQ(server->Requests("audioAndlrc/riben_name_en.mp3"), 0);
}

}  // namespace

namespace {

TEST_F(DetailView, RouteStopsOpenInChineseWithoutALyricAndStepRoundTheRoute) {
    Start();
    ASSERT_TRUE(Succeeded(tw->Tap(ui->btnMenuTopic->gameObject()->GetPath())));
    ASSERT_TRUE(Succeeded(tw->Tap(ui->panelTopic->FindChild("bg/btnLine")->GetPath())));
    Frames(30);
    // The first route plays with the side list put away; its end button brings it back.
    ASSERT_TRUE(Succeeded(tw->Tap(ui->_btnEndAni->GetPath())));
    Frames(30);
    // Topic 2 is the routes. OpenItem doesn't cover it, so the steps are spelled out here.
    ui->SetCurIndex(2, 0);
    const auto& stops = *(*mm->lineRoot.content)[0].allData;
    // Set to English on purpose, so that the 0 expected below is a real change and not the value
    // it already had.
    ui->lang = 1;
    ui->LoadDetail(stops[0], 0.1f);
    ShowDetailPanel();
    EXPECT_EQ(ui->lang, 0) << "route stops are always told in Chinese";
    EXPECT_EQ(Title(), stops[0].name.value());
    EXPECT_EQ(Body(), EarthExtention::To1String(stops[0].audioText));
    EXPECT_TRUE(ui->lyric->GetItems().empty());
    EXPECT_FALSE(ui->panelList->FindChild("bg/btnLang")->activeSelf());
    ASSERT_TRUE(StepUntil([&] { return NarrationPlaying(stops[0].audioUrl.value()); }));

    SceneObject* d = ui->panelDetail.get();
    ASSERT_TRUE(Succeeded(tw->Tap(d->FindChild("btnPrev")->GetPath())));
    EXPECT_EQ(Title(), stops.back().name.value()) << "previous of the first stop is the last";
    EXPECT_EQ(ui->curLineData->id, stops.back().id);
    // Looked up by the stop's id, which shows that the stop opened by the button has a picture on
    // the globe.
    SceneObject* stop = mm->FineLineSprite(stops.back().id);
    ASSERT_NE(stop, nullptr);
    // The camera flies to the stop as closely as the route's first camera stop shows its start.
    const EarthLine* route = LineManager::Instance->GetEarthLine(0);
    ASSERT_TRUE(route && !route->movePos.empty());
    // Checked with no frame since the tap, so the flight has begun and can't have ended yet.
    EXPECT_TRUE(CamOp::Intance->_isMove);
    EXPECT_FLOAT_EQ(CamOp::Intance->moveEndPathPos, route->movePos.front().level);
    EXPECT_TRUE(mm->sequence.IsPlaying()) << "the stop's picture pulses";
    ASSERT_TRUE(StepUntil([&] { return NarrationPlaying(stops.back().audioUrl.value()); }));
    // Gives a lyric that was wrongly loaded time to overwrite the text before the body is
    // compared.
    Frames(12);
    EXPECT_EQ(Body(), EarthExtention::To1String(stops.back().audioText)) << "the lyric never replaces a stop's text";
    ASSERT_TRUE(Succeeded(tw->Tap(d->FindChild("btnNext")->GetPath())));
    EXPECT_EQ(Title(), stops.front().name.value()) << "next of the last stop is the first";
}

}  // namespace
