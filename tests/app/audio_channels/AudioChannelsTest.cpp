// The globe scene's sound channels, set up from the real scene file and played on the null
// audio device in simulated frame time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/AppComponents.h"
#include "app/audio/AudioManager.h"
#include "app/audio/AudioMgr.h"
#include "app/audio/SoundBtnChange.h"
#include "app/startup/SaveCore.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSourceComponent.h"
#include "engine/core/Time.h"
#include "engine/platform/SettingsStore.h"
#include "engine/scene/SceneLoader.h"
#include "engine/testing/TestWorld.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// Drives the audio components through their public calls, steps simulated frames, and then reads
// back source positions, captured samples, reported listening records and stored switches. Tests
// on the AudioChannels fixture share one way in: the manager object is taken out of the scene
// file, its uploader is replaced by a recorder, and two clips are ready. The remaining tests build
// their own world from a full scene, from inline scene text or from nothing. Some state is static
// and outlives a world, such as the manager's instance pointer and the uploader, so it is set up
// and released around each fixture test. Positions are compared exactly only where a start, stop
// or end has put them at zero, and with a tolerance after playing.
constexpr float kFrame = TestWorld::kFrame;
// A position read after some frames may lag by the part of a frame not rendered yet.
constexpr float kSlack = 0.002f;

// A file that cannot be opened gives an empty vector and no error of its own.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A failed load is recorded as a test failure but does not stop the caller, so code that goes on
// to use the clip has to check it, as SetUp does.
std::shared_ptr<AudioClip> Clip(const std::string& path) {
    auto result = AudioClip::FromFile(path);
    EXPECT_TRUE(result.Ok()) << path << ": " << result.error;
    return result.clip;
}

std::string ToneFixture() {
    return std::string(GLOBE_TEST_SOURCE_DIR) + "/tests/engine/audio/fixtures/tone440_660_44100_stereo.mp3";
}

// Takes absolute values, so negative swings count too. An empty buffer gives 0, the same as
// silence.
float Peak(const std::vector<float>& samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

// One call of the uploader, with the fields in its argument order. The defaulted comparison lets a
// test check a whole vector of calls at once, order and count included.
struct Record {
    int explainId, duration, durationEn;
    bool operator==(const Record&) const = default;
};
// Lets gtest print the values when a comparison fails. It has to stay in Record's namespace, where
// argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Record& r) {
    return os << "{" << r.explainId << ", " << r.duration << ", " << r.durationEn << "}";
}

// The AudioManager object of the globe scene file, on its own in a test world, with the
// settings store in a folder of the test's own and the listening records captured.
class AudioChannels : public ::testing::Test {
protected:
    // The world already exists here as a member. The settings store is opened before the manager
    // is attached, so whatever the manager reads or writes goes to this test's folder.
    void SetUp() override {
        RegisterAppComponents();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test processes running at the same time out of each other's folder.
        _settings = fs::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" / "audio_channels" /
                    (std::string(info->name()) + "-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same id may have left, since stored switches
        // would change the starting state.
        fs::remove_all(_settings);
        SettingsStore::Open(_settings);

        auto file = SceneLoader::LoadSceneFile(TestWorld::PackagedDataDir() + "/scenes/Earth1.1.json");
        ASSERT_TRUE(file.ok()) << file.error;
        // Attach takes ownership of the one root that is wanted. The other roots never enter the
        // world and are freed with the load result when SetUp returns.
        for (auto& root : file.roots)
            if (root->name == "AudioManager") tw.world().Attach(std::move(root));
        // The instance pointer is filled by attaching the object, so it can only be read after the
        // loop.
        am = AudioManager::Instance;
        ASSERT_NE(am, nullptr);
        // The uploader is static while the lambda holds this fixture's pointer, which is why
        // TearDown has to take it out again.
        AudioManager::SetExploreRecordUploader([this](int id, int duration, int durationEn) {
            records.push_back({id, duration, durationEn});
        });

        tone = Clip(ToneFixture());                                     // 2 s
        track = Clip(TestWorld::PackagedDataDir() + "/audio/bgm.mp3");  // the earth theme, over a minute
        ASSERT_TRUE(tone && track);
    }
    // Runs before the members are destroyed, so the uploader is gone before the records it writes
    // to. The error code keeps a failed folder removal from throwing.
    void TearDown() override {
        AudioManager::SetExploreRecordUploader(nullptr);
        std::error_code ec;
        fs::remove_all(_settings, ec);
    }

    // Rounds to the nearest frame, because float division can land just under a whole number and
    // truncation would then lose a frame. With 60 frames to the second, 0.9 s becomes 54 steps.
    void Run(float seconds) { tw.Step(int(std::lround(seconds / kFrame))); }
    AudioSource& Bgm() { return am->asBgm->source(); }
    AudioSource& ItemBg() { return am->asItemBg->source(); }
    NullAudioDevice& Device() { return *tw.audio().GetNullDevice(); }

    // Declared first and so destroyed last, after the clips and records below it.
    TestWorld tw;
    AudioManager* am = nullptr;
    std::shared_ptr<AudioClip> tone;
    std::shared_ptr<AudioClip> track;
    std::vector<Record> records;
    fs::path _settings;
};

}  // namespace

TEST(AudioScene, TheGlobeSceneLoadsWithItsFiveChannels) {
    RegisterAppComponents();
    TestWorld tw;
    ASSERT_TRUE(tw.LoadScene("Earth1.1")) << tw.log().Joined();
    tw.Step(2);
    AudioManager* am = AudioManager::Instance;
    ASSERT_NE(am, nullptr);
    // Each name is both the failure label and the expected object name. The pointers lead to the
    // manager's own references, so the loop checks the scene's wiring and not only that the
    // objects exist.
    const std::pair<const char*, Ref<AudioSourceComponent>*> channels[] = {{"asBgm", &am->asBgm},
                                                                           {"asClickSound", &am->asClickSound},
                                                                           {"asItem", &am->asItem},
                                                                           {"asItemName", &am->asItemName},
                                                                           {"asItemBg", &am->asItemBg}};
    for (auto& [name, channel] : channels) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(*channel);
        EXPECT_EQ((*channel)->gameObject()->name, name);
        EXPECT_EQ((*channel)->gameObject()->parent(), am->gameObject());
    }
    // The scene's own clips: looping music and a short click, both decoded from the package.
    AudioSource& bgm = am->asBgm->source();
    ASSERT_TRUE(bgm.clip);
    EXPECT_TRUE(bgm.loop);
    EXPECT_GE(bgm.GetLength(), 60.0f);
    AudioSource& click = am->asClickSound->source();
    ASSERT_TRUE(click.clip);
    EXPECT_FALSE(click.loop);
    // The click test relies on this bound: it runs 0.2 s and expects the click to be over.
    EXPECT_LT(click.GetLength(), 0.2f);
    EXPECT_FALSE(am->asItem->source().clip);
    // The switches start off, so nothing sounds before the settings are read.
    EXPECT_FALSE(am->Bgm || am->ClickSound);
    EXPECT_FALSE(am->IsBgmPlaying());
    EXPECT_FALSE(tw.log().ContainsError("audio")) << tw.log().Joined();
    EXPECT_FALSE(tw.log().ContainsError("AudioManager")) << tw.log().Joined();

    // Destroying the scene must also clear the static pointer, or the next world in this process
    // would start with a stale manager.
    tw.world().DestroyAllRoots();
    EXPECT_EQ(AudioManager::Instance, nullptr);
}

TEST_F(AudioChannels, PlayBgmFollowsTheSwitchAndTheArgument) {
    struct Case {
        const char* what;
        bool playingBefore;
        bool bgm;
        bool b;
        bool playingAfter;
    };
    // Music plays only when the switch and the argument are both true; any other mix pauses it.
    // The columns are the state before, the switch, the argument and the state after.
    const Case cases[] = {
        {"switch off pauses instead of starting", true, false, true, false},
        {"switch off does not start a stopped track", false, false, true, false},
        {"false pauses", true, true, false, false},
        {"both on start a stopped track", false, true, true, true},
        {"both on leave a playing track where it is", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewinds to zero, so the position left by the previous case does not enter the next one.
        Bgm().Stop();
        if (c.playingBefore) {
            am->Bgm = true;
            am->PlayBgm(true);
            Run(1.0f);
        }
        am->Bgm = c.bgm;
        am->PlayBgm(c.b);
        EXPECT_EQ(am->IsBgmPlaying(), c.playingAfter);
        Run(0.5f);
        // A case that was playing brings 1.0 s, and playing on adds 0.5 s. Both give 1.5, which
        // tells continuing from a restart, as that would read 0.5; a pause holds 1.0, where a stop
        // would read 0.
        float expected = c.playingBefore ? (c.playingAfter ? 1.5f : 1.0f) : (c.playingAfter ? 0.5f : 0.0f);
        EXPECT_NEAR(Bgm().GetTime(), expected, kSlack);
    }
}

TEST_F(AudioChannels, ClickSoundPlaysFromTheStartOnlyWithItsSwitchOn) {
    Device().SetCapture(true);
    am->ClickSound = false;
    am->PlayClickSound();
    Run(0.2f);
    EXPECT_FALSE(am->asClickSound->source().IsPlaying());
    EXPECT_EQ(Peak(Device().Captured()), 0.0f);

    am->ClickSound = true;
    am->PlayClickSound();
    tw.Step(2);
    EXPECT_TRUE(am->asClickSound->source().IsPlaying());
    EXPECT_GT(Peak(Device().Captured()), 0.05f);
    // A second press while the first still sounds starts it over.
    am->PlayClickSound();
    // No frame is stepped after the second press, so the rewind must happen within the call
    // itself.
    EXPECT_EQ(am->asClickSound->source().GetTime(), 0.0f);
    Run(0.2f);
    EXPECT_FALSE(am->asClickSound->source().IsPlaying());
}

TEST_F(AudioChannels, ListeningRecordIsWholeSecondsUnderTheNarrationsLanguage) {
    struct Case {
        int lang;
        Record expected;
    };
    // Language 0 fills the first duration and 1 the second. Language 2 fills neither, yet the
    // record is still sent with both at zero.
    const Case cases[] = {{0, {42, 12, 0}}, {1, {42, 0, 12}}, {2, {42, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("lang " + std::to_string(c.lang));
        records.clear();
        am->PlayItem(track, 42, c.lang, true);
        am->SetItemPos(12.0f);
        Run(0.9f);  // to 12.9 s by playing
        // Makes sure the position is close to 13, so that the expected 12 proves the fraction is
        // dropped and not rounded.
        ASSERT_NEAR(am->GetItemPos(), 12.9f, kSlack);
        am->PauseItem();
        EXPECT_FALSE(am->IsItemPlaying());
        // The list was emptied before PlayItem, so a count of one shows that the pause reports
        // once and that starting and seeking report nothing.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0], c.expected);
    }
    // The full report takes the clip's length, not the position.
    records.clear();
    // The loop ended with language 2, which would report zeros. The id 42 is still in place from
    // the last PlayItem.
    am->lang = 0;
    am->UploadExploreRecord(true);
    EXPECT_EQ(records, (std::vector<Record>{{42, static_cast<int>(track->Length()), 0}}));
}

TEST_F(AudioChannels, NarrationIdIsKeptUntilAnotherPositiveIdStarts) {
    // Before any positive id nothing is reported.
    am->PlayItem(tone, 0, 0, true);
    Run(0.5f);
    am->PauseItem();
    am->UploadExploreRecord(true);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(am->explainId, 0);

    am->PlayItem(track, 7, 0, true);
    Run(2.5f);
    am->PauseItem();
    // The other language's narration starts with id 0: the running id stays, the language changes.
    am->PlayItem(track, 0, 1, true);
    Run(3.5f);
    am->PauseItem();
    // Every later pause reports the same narration again.
    am->PlayItem();
    Run(1.0f);
    am->PauseItem();
    // The first pause is at 2.5 s and gives 2. The second PlayItem starts the clip over, so 3.5 s
    // gives 3 and not 6. The resumed run goes from 3.5 to 4.5 s and gives 4, the position reached
    // and not the second just heard. The half seconds keep each value clear of a whole-second
    // boundary.
    EXPECT_EQ(records, (std::vector<Record>{{7, 2, 0}, {7, 0, 3}, {7, 0, 4}}));
    EXPECT_EQ(am->explainId, 7);
    EXPECT_EQ(am->lang, 1);
}

TEST_F(AudioChannels, NarrationPlaysToItsEndInSimulatedTime) {
    // Set by hand, so that the check after PlayItem can see it being cleared.
    am->isItemStop = true;
    am->PlayItem(tone, 3, 0, true);
    EXPECT_FALSE(am->isItemStop);
    EXPECT_TRUE(am->IsItemValid());
    EXPECT_NEAR(am->GetItemLength(), 2.0f, 0.03f);
    Run(0.5f);
    am->PauseItem();
    Run(1.0f);
    EXPECT_NEAR(am->GetItemPos(), 0.5f, kSlack);
    am->isItemStop = true;
    am->PlayItem();  // resumes where it was paused
    EXPECT_FALSE(am->isItemStop);
    Run(0.5f);
    EXPECT_NEAR(am->GetItemPos(), 1.0f, kSlack);

    int64_t resumedAt = Time::frameCount;
    // The limit of 200 frames is over three seconds, while about one second of the clip is left,
    // so a narration that never ends fails here instead of hanging.
    ASSERT_TRUE(tw.RunUntil([&] { return !am->IsItemPlaying(); }, 200));
    EXPECT_NEAR(float(Time::frameCount - resumedAt) * kFrame, am->GetItemLength() - 1.0f, 2 * kFrame);
    // Reaching the end rewinds to zero but keeps the clip, so a zero position alone does not tell
    // an ended narration from one that has not begun.
    EXPECT_EQ(am->GetItemPos(), 0.0f);
    EXPECT_TRUE(am->IsItemValid());
    EXPECT_FALSE(am->isItemStop) << "set by the detail view once it has handled the end";
}

TEST_F(AudioChannels, ItemMusicDucksTheSceneMusicAndStoppingItResumesIt) {
    am->Bgm = true;
    am->PlayBgm(true);
    Run(1.0f);
    am->PlayItemBg(tone);
    EXPECT_TRUE(ItemBg().IsPlaying());
    EXPECT_FALSE(am->IsBgmPlaying());
    Run(0.5f);
    // The scene music is paused and not stopped: it holds its 1.0 s while the item music runs for
    // half a second.
    EXPECT_NEAR(Bgm().GetTime(), 1.0f, kSlack);
    EXPECT_NEAR(ItemBg().GetTime(), 0.5f, kSlack);
    EXPECT_EQ(am->GetItemBgClicp(), tone);

    am->StopItemBg();
    EXPECT_FALSE(ItemBg().IsPlaying());
    EXPECT_EQ(ItemBg().GetTime(), 0.0f);
    EXPECT_TRUE(am->IsBgmPlaying());
    Run(0.5f);
    EXPECT_NEAR(Bgm().GetTime(), 1.5f, kSlack) << "resumed from where it was paused";

    // The argument-less form brings the same item music back.
    am->PlayItemBg();
    EXPECT_TRUE(ItemBg().IsPlaying());
    EXPECT_FALSE(am->IsBgmPlaying());

    // With the switch off the clip is only set, and stopping resumes nothing.
    am->StopItemBg();
    am->Bgm = false;
    // The StopItemBg just above started the scene music again, so it has to be paused here before
    // the last check can show that nothing resumes it.
    am->PlayBgm(false);
    // A different clip from before, so the check that follows proves that the new one was set even
    // though it does not play.
    am->PlayItemBg(track);
    EXPECT_EQ(am->GetItemBgClicp(), track);
    EXPECT_FALSE(ItemBg().IsPlaying());
    am->StopItemBg();
    EXPECT_FALSE(am->IsBgmPlaying());
}

TEST_F(AudioChannels, StreamedNarrationStartsBeforeItsLastByteArrives) {
    std::vector<uint8_t> bytes = ReadBytes(ToneFixture());
    // Two fifths of a two-second file is roughly 0.8 s of sound, enough for the first 0.3 s of
    // playing and well short of the end.
    size_t part = bytes.size() * 2 / 5;
    auto stream = AudioClip::CreateStream("narration");
    ASSERT_TRUE(stream->Feed(std::span<const uint8_t>(bytes.data(), part)));
    // While the stream is open, Length covers only what has arrived. The bounds below keep the
    // later steps meaningful if the fixture file changes.
    float arrived = stream->Length();
    ASSERT_GT(arrived, 0.3f);
    ASSERT_LT(arrived, 1.5f);

    Device().SetCapture(true);
    am->PlayItem(stream, 11, 0, true);
    Run(0.3f);
    EXPECT_TRUE(am->IsItemPlaying());
    EXPECT_NEAR(am->GetItemPos(), 0.3f, kSlack);
    EXPECT_GT(Peak(Device().Captured()), 0.1f) << "heard while the download goes on";
    EXPECT_FALSE(stream->IsStreamComplete());

    // Playback catches up with the download and waits for it, still playing.
    Run(arrived + 0.2f);
    EXPECT_TRUE(am->IsItemPlaying());
    // By now playback has been given about half a second more than the data that had arrived. It
    // must count as starved but still playing, with its position held at the end of that data.
    EXPECT_TRUE(am->asItem->source().IsStarved());
    EXPECT_NEAR(am->GetItemPos(), arrived, 0.05f);

    ASSERT_TRUE(stream->Feed(std::span<const uint8_t>(bytes.data() + part, bytes.size() - part)));
    // Marks the data as complete, so that running out of it next time ends the narration instead
    // of waiting for more.
    stream->EndOfStream();
    EXPECT_NEAR(am->GetItemLength(), 2.0f, 0.03f);
    Run(0.2f);
    EXPECT_FALSE(am->asItem->source().IsStarved());
    ASSERT_TRUE(tw.RunUntil([&] { return !am->IsItemPlaying(); }, 200));
    EXPECT_EQ(am->GetItemPos(), 0.0f);
}

TEST_F(AudioChannels, SwitchWritersFollowTheirTable) {
    // These calls change only the stored values; the manager's live switches follow when it loads
    // them.
    SaveCore::Instance().SetBgm(true);
    SaveCore::Instance().SetSound(true);
    // The main UI starts: the stored switches become live and the music starts.
    am->LoadStoredSwitches();
    EXPECT_TRUE(am->Bgm && am->ClickSound);
    am->PlayBgm(am->Bgm);
    EXPECT_TRUE(am->IsBgmPlaying());

    // Host 1002 turns the music off, live only.
    am->SetBgmFromHost(false);
    EXPECT_FALSE(am->Bgm);
    EXPECT_FALSE(am->IsBgmPlaying());
    // The stored value must survive the host's change, because the later reload is expected to
    // bring the music switch back from it.
    EXPECT_TRUE(SaveCore::Instance().GetBgm());
    // Host 1003 silences the clicks, live only, and stops nothing at once.
    am->PlayClickSound();
    am->SetClickSoundFromHost(false);
    // The click was started just before the switch went off. The switch is looked at when a click
    // starts, so one already sounding plays out.
    EXPECT_TRUE(am->asClickSound->source().IsPlaying());
    EXPECT_TRUE(SaveCore::Instance().GetSound());

    // The click-sound button toggles the live switch and stores it; the settings refresh that
    // follows brings back the stored music switch.
    am->ToggleClickSound();
    EXPECT_TRUE(am->ClickSound);
    am->LoadStoredSwitches();
    // The host left the live music switch off, and the reload overwrites it with the stored true.
    // The click switch stays on because the toggle had stored it.
    EXPECT_TRUE(am->Bgm) << "host values are not stored";
    EXPECT_TRUE(am->ClickSound);
    am->ToggleClickSound();
    EXPECT_FALSE(SaveCore::Instance().GetSound());

    // The service's switches are stored as well; with no detail view the scene music follows.
    am->SetSwitchesFromService(1, 0);
    EXPECT_TRUE(am->Bgm);
    EXPECT_FALSE(am->ClickSound);
    EXPECT_TRUE(SaveCore::Instance().GetBgm());
    EXPECT_FALSE(SaveCore::Instance().GetSound());
    // The reload and the service call only set the switch; the music stays paused from the host's
    // change until this call applies it. True stands for no open detail view.
    am->FollowBgmSwitch(true);
    EXPECT_TRUE(am->IsBgmPlaying());

    // With a detail view open the item's own music follows instead.
    am->PlayItemBg(tone);
    am->ToggleBgm();
    EXPECT_FALSE(SaveCore::Instance().GetBgm());
    // False directs the switch to the item music. The scene music is already paused by PlayItemBg
    // and must stay so, both here and when the switch comes back on below.
    am->FollowBgmSwitch(false);
    EXPECT_FALSE(ItemBg().IsPlaying());
    EXPECT_FALSE(am->IsBgmPlaying());
    am->SetSwitchesFromService(1, 1);
    am->FollowBgmSwitch(false);
    EXPECT_TRUE(ItemBg().IsPlaying());
    EXPECT_FALSE(am->IsBgmPlaying());
    // Values other than 1 are off.
    am->SetSwitchesFromService(2, 0);
    EXPECT_FALSE(am->Bgm || am->ClickSound);
}

TEST(AudioSourceComponentTest, ScenesSetUpSourcesAndBadClipsEndInALogLine) {
    TestWorld tw;
    auto file = SceneLoader::LoadSceneText(R"({
      "name": "t",
      "objects": [
        { "name": "auto", "components": [ { "type": "AudioSource", "clip": "audio/click.mp3", "playOnAwake": true, "volume": 0.25 } ] },
        { "name": "missing", "components": [ { "type": "AudioSource", "clip": "audio/none.mp3" } ] },
        { "name": "asset", "components": [ { "type": "AudioSource", "clip": "@asset:none" } ] }
      ]
    })",
                                           "t.json");
    ASSERT_TRUE(file.ok()) << file.error;
    for (auto& root : file.roots) tw.world().Attach(std::move(root));

    auto* played = tw.world().Find("auto")->GetComponent<AudioSourceComponent>();
    // No frame has been stepped yet, so playOnAwake has to take effect while the object is being
    // attached.
    EXPECT_TRUE(played->source().IsPlaying());
    EXPECT_EQ(played->source().volume, 0.25f);
    // A copy takes the clip along and starts on its own.
    SceneObject* copy = tw.world().Instantiate(*played->gameObject());
    auto* copied = copy->GetComponent<AudioSourceComponent>();
    // The clip is shared between the two, while each component has a source of its own, so one can
    // be stopped without the other.
    EXPECT_EQ(copied->source().clip, played->source().clip);
    EXPECT_NE(&copied->source(), &played->source());
    // Disabling silences it.
    played->SetEnabled(false);
    EXPECT_FALSE(played->source().IsPlaying());

    // A clip that fails to load costs only the clip: the object and its component are still there,
    // and the log names the path.
    EXPECT_FALSE(tw.world().Find("missing")->GetComponent<AudioSourceComponent>()->source().clip);
    EXPECT_TRUE(tw.log().ContainsError("\"audio/none.mp3\" did not load"));
    EXPECT_FALSE(tw.world().Find("asset")->GetComponent<AudioSourceComponent>()->source().clip);
    EXPECT_TRUE(tw.log().ContainsError("\"@asset:none\" needs the asset catalog"));
    // Nothing is checked afterwards; the frames show that sources without a clip can be updated
    // without a crash.
    tw.Step(3);
}

TEST(AudioMgrTest, MadeOnFirstUseAndAgainAfterTheSceneWentAway) {
    TestWorld tw;
    AudioMgr* mgr = AudioMgr::Instance();
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(AudioMgr::Instance(), mgr);
    EXPECT_EQ(mgr->gameObject()->name, "AudioMgr");
    ASSERT_TRUE(AudioMgr::BgSource && AudioMgr::EffectSource);
    // Separate sources let an effect play without cutting off the background music.
    EXPECT_NE(AudioMgr::BgSource.get(), AudioMgr::EffectSource.get());

    auto tone = Clip(ToneFixture());
    mgr->PlayBg(tone);
    tw.Step(30);
    AudioSource& bg = AudioMgr::BgSource->source();
    EXPECT_TRUE(bg.IsPlaying());
    mgr->PlayBg();  // already playing: goes on
    // Thirty frames are half a second, so this position shows that the call without a clip did not
    // rewind.
    EXPECT_NEAR(bg.GetTime(), 0.5f, kSlack);
    mgr->PlayBg(tone);  // a clip given: from the start
    EXPECT_EQ(bg.GetTime(), 0.0f);
    mgr->StopBg();
    EXPECT_FALSE(bg.IsPlaying());
    mgr->PlayEffect(tone);
    EXPECT_TRUE(AudioMgr::EffectSource->source().IsPlaying());
    mgr->StopEffect();
    EXPECT_FALSE(AudioMgr::EffectSource->source().IsPlaying());

    // The pointer and the source reference taken above lead into the destroyed object, so from
    // here on the test uses only what a new Instance call returns.
    tw.world().DestroyAllRoots();
    EXPECT_FALSE(AudioMgr::BgSource);
    AudioMgr* again = AudioMgr::Instance();
    ASSERT_NE(again, nullptr);
    // Looks for the object in the world instead of comparing pointers, as a new object may get the
    // old one's address.
    EXPECT_NE(tw.world().Find("AudioMgr"), nullptr);
    EXPECT_TRUE(AudioMgr::BgSource);
}

TEST(SoundBtnChangeTest, EachPressFlipsTheSwitchAndShowsItsSprite) {
    // Needed before the scene text is loaded, because it names a component type that belongs to
    // the app.
    RegisterAppComponents();
    TestWorld tw;
    auto file = SceneLoader::LoadSceneText(R"({
      "name": "t",
      "objects": [ { "name": "btnSound" }, { "name": "s", "components": [ { "type": "SoundBtnChange", "SoundButton": "@/btnSound" } ] } ]
    })",
                                           "t.json");
    ASSERT_TRUE(file.ok()) << file.error;
    for (auto& root : file.roots) tw.world().Attach(std::move(root));
    auto* btn = tw.world().Find("s")->GetComponent<SoundBtnChange>();
    // The path in the scene text must resolve to the object in the world, which is a separate root
    // from the one holding the component.
    EXPECT_EQ(btn->SoundButton.get(), tw.world().Find("btnSound"));
    EXPECT_TRUE(btn->isSoundOn);
    // Each row is the sprite name and the switch after the press. The sprite goes with the state
    // before it: the first press starts from on, shows SoundOn and leaves the switch off. The
    // third row shows that the cycle repeats.
    const std::pair<const char*, bool> presses[] = {{"SoundOn", false}, {"SoundOff", true}, {"SoundOn", false}};
    for (auto& [sprite, on] : presses) {
        btn->SoundButtonPress();
        EXPECT_EQ(btn->buttonSprite.name, sprite);
        EXPECT_TRUE(btn->buttonSprite.atlas.empty());
        EXPECT_EQ(btn->isSoundOn, on);
    }
}
