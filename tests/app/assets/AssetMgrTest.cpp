// The queued web loader on real files through "file://" addresses.
#include "AppAssetsFixture.h"
#include "app/assets/AssetMgr.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/platform/Paths.h"
#include "engine/render/Sprite.h"

using namespace engine;
using namespace app_assets_test;

namespace {

// Gives the loaders a small folder tree on disk: the texts and the audio file sit at its root and
// the picture under textures, where a sprite request looks for it. The base SetUp has to run
// first, because it makes the world the loader's object lives in and the scratch folder that root
// is built on.
class AssetMgrTest : public AppAssetsTest {
protected:
    void SetUp() override {
        AppAssetsTest::SetUp();
        mgr = AssetMgr::Instance();
        root = scratch / "streaming";
        for (const char* name : {"a.json", "b.json", "c.json"}) Write(root / name, std::string("text of ") + name);
        fs::create_directories(root / "textures");
        // copy_file neither creates folders nor overwrites, so textures is made just before, and
        // the scratch folder the base emptied guarantees that no copy of an earlier run is in the
        // way.
        fs::copy_file(kEngineFixtures / "swatch.png", root / "textures" / "swatch.png");
        fs::copy_file(kEngineFixtures / "tone.mp3", root / "tone.mp3");
    }
    AssetMgr* mgr = nullptr;
    fs::path root;
};

TEST_F(AssetMgrTest, TheFirstUseMakesOneObjectWithTheThreeLoaders) {
    ASSERT_NE(mgr, nullptr);
    EXPECT_EQ(AssetMgr::Instance(), mgr);
    SceneObject* obj = SceneObject::Find("AssetMgr");
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetComponent<AssetMgr>(), mgr);
    EXPECT_EQ(obj->GetComponent<AssetSprite>(), AssetMgr::spriteMgr());
    EXPECT_EQ(obj->GetComponent<AssetText>(), AssetMgr::textMgr());
    EXPECT_EQ(obj->GetComponent<AssetAudioClip>(), AssetMgr::audioMgr());
    // With no InitRoot call yet, the audio loader already points at the packaged audio folder. The
    // trailing slash matters, since file names are appended straight to ParentPath.
    EXPECT_EQ(AssetMgr::audioMgr()->ParentPath, "file://" + Paths::PackagedDataDir().string() + "/audios/");
}

TEST_F(AssetMgrTest, TextsCompleteInQueueOrderOneAtATime) {
    mgr->InitRoot("file://" + root.string());
    std::vector<std::string> done;
    std::vector<int64_t> frames;
    for (const char* name : {"a.json", "b.json", "c.json"})
        mgr->GetText(
            name,
            [&](std::string text) {
                done.push_back(text);
                frames.push_back(Time::frameCount);
            },
            [&](std::string error) { ADD_FAILURE() << error; });
    AssetText* loader = AssetMgr::textMgr();
    // No frame has run since the three calls, so the first request is still at the front of the
    // queue, with its full address already built from root, a slash and the name.
    EXPECT_EQ(loader->SpriteQue.front().Url, "file://" + root.string() + "/a.json");
    // Never more than one request out of the queue and unfinished.
    ASSERT_TRUE(StepUntil([&] {
        // Three requests minus those still queued minus those done leaves the ones in flight. With
        // two queued and none done that is 3 - 2 - 0 = 1; a second request started early would
        // give 3 - 1 - 0 = 2 and fail here.
        EXPECT_LE(3 - int(loader->SpriteQue.size()) - int(done.size()), 1);
        return done.size() == 3;
    }));
    EXPECT_EQ(done, (std::vector<std::string>{"text of a.json", "text of b.json", "text of c.json"}));
    // Strictly rising frame numbers mean that two texts may not complete within the same frame,
    // even when the files are tiny.
    EXPECT_LT(frames[0], frames[1]);
    EXPECT_LT(frames[1], frames[2]);
}

TEST_F(AssetMgrTest, ThePictureTextAndAudioLoadersRunSideBySide) {
    mgr->InitRoot(root.string());
    AssetMgr::audioMgr()->ParentPath = "file://" + root.string() + "/";
    std::shared_ptr<Sprite> sprite;
    std::string text;
    std::shared_ptr<AudioClip> clip;
    auto fail = [](std::string error) { ADD_FAILURE() << error; };
    mgr->GetSprite(
        "swatch.png", [&](std::shared_ptr<Sprite> s) { sprite = s; }, fail, false);
    // With an empty parent path the full address passed to GetText is used as it stands instead of
    // being put behind the root folder.
    AssetMgr::textMgr()->ParentPath.clear();
    mgr->GetText(
        "file://" + root.string() + "/a.json", [&](std::string t) { text = t; }, fail);
    mgr->GetAudioClip(
        "tone.mp3", [&](std::shared_ptr<AudioClip> c) { clip = c; }, fail);
    // A single frame must be enough to start all three loaders. If they shared one queue, only one
    // of the flags below could be set at this point.
    tw->Step();
    EXPECT_TRUE(AssetMgr::spriteMgr()->IsLoading);
    EXPECT_TRUE(AssetMgr::textMgr()->IsLoading);
    EXPECT_TRUE(AssetMgr::audioMgr()->IsLoading);
    ASSERT_TRUE(StepUntil([&] { return sprite && !text.empty() && clip; }));
    EXPECT_EQ(sprite->rect.width, 4);
    EXPECT_EQ(sprite->rect.height, 2);
    EXPECT_EQ(sprite->pivot, Vector2(0.5f, 0.0f));
    EXPECT_TRUE(sprite->texture->isReadable);
    EXPECT_GT(clip->Length(), 0.1f);
    EXPECT_TRUE(log().Contains("Download >>> file://" + root.string() + "/tone.mp3"));
}

TEST_F(AssetMgrTest, FailuresReportTheirAddressAndTheQueueGoesOn) {
    std::vector<std::string> errors;
    std::string later;
    // Before InitRoot the bare name is the address.
    mgr->GetText("getExploreContentByCategoey_0.json", nullptr, [&](std::string e) { errors.push_back(e); });
    // The address is fixed when the request is queued, so the InitRoot call that follows comes too
    // late to change this entry.
    EXPECT_EQ(AssetMgr::textMgr()->SpriteQue.back().Url, "getExploreContentByCategoey_0.json");
    mgr->InitRoot(root.string());
    mgr->GetText(
        "b.json", [&](std::string t) { later = t; }, nullptr);
    std::string pictureError;
    mgr->GetSprite(
        "missing.png", nullptr, [&](std::string e) { pictureError = e; }, false);
    // The wait needs no condition for the first text: it stands ahead of b.json in the same queue,
    // so its error must have been reported by the time the later text arrives.
    ASSERT_TRUE(StepUntil([&] { return !later.empty() && !pictureError.empty(); }));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].empty());
    EXPECT_EQ(later, "text of b.json") << "a plain folder path is read as a local file";
    const std::string url = "file://" + root.string() + "/textures/missing.png";
    // rfind with position 0 works as a starts-with test. The message has to begin with the address
    // and a colon, and the size check below demands a reason after it.
    EXPECT_EQ(pictureError.rfind(url + ":", 0), 0u) << pictureError;
    EXPECT_GT(pictureError.size(), url.size() + 1);
}

}  // namespace
