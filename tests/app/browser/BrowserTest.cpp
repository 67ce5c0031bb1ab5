// The category browser's scene on the packaged files and bundles: its start, its tabs and lists,
// the highlight marker, the model list's order, the panels and the music around a narration,
// all driven by taps the way a child uses them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/assets/ResourceManager.h"
#include "app/browser/AndroidTestBtn.h"
#include "app/browser/Attractions_Item.h"
#include "app/browser/CategoryCells.h"
#include "app/browser/CountryView.h"
#include "app/browser/Load.h"
#include "app/browser/PinyinInitials.h"
#include "app/browser/SpriteListID.h"
#include "app/browser/UIContro.h"
#include "app/globe/CamRotateControl.h"
#include "app/globe/EarthPoints.h"
#include "app/main/ViewSettings.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSourceComponent.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Paths.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/scene/SceneLoader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "server/ContentService.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/LocalService.h"

namespace fs = std::filesystem;
using engine::SceneObject;

namespace {

constexpr const char* kTabs = "Canvas/ExplainPanel/TitleScroll View/Viewport/Content/Tab";

// Where a cell shows on the screen: cells of a list share their name, so a path would not do.
engine::Vector2 Centre(SceneObject* o) {
    engine::Canvas::ForceUpdateCanvases();
    engine::Rect r = engine::RectTransform::Of(o)->GetWorldRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

class BrowserScene : public globe_test::GlobeScene {
public:
    ::Load* load = nullptr;
    UIContro* ui = nullptr;

    ::testing::AssertionResult Open() {
        if (!tw->LoadScene("EarthBrowser")) return ::testing::AssertionFailure() << tw->log().Joined();
        load = SceneObject::Find("Load")->GetComponent<::Load>();
        ui = UIContro::Instance;
        return ::testing::AssertionSuccess();
    }
    bool Started() {
        return StepUntil([&] { return load->done; });
    }
    // Inactive objects too: found under their active root.
    SceneObject* Obj(const std::string& path) {
        size_t slash = path.find('/');
        SceneObject* root = SceneObject::Find(path.substr(0, slash));
        return slash == std::string::npos || !root ? root : root->FindChild(path.substr(slash + 1));
    }
    std::string CellText(int listId, int index) {
        engine::RecyclingList* view = ui->ListViewOf(listId);
        SceneObject* cell = view ? view->CellAt(index) : nullptr;
        auto* text = cell ? cell->FindChild("Text")->GetComponent<engine::Text>() : nullptr;
        return text ? text->text() : "(no cell)";
    }
    std::string CountText() { return Obj("Canvas/ExplainPanel/CountText")->GetComponent<engine::Text>()->text(); }
    ::testing::AssertionResult TapCell(int listId, int index) {
        engine::RecyclingList* view = ui->ListViewOf(listId);
        SceneObject* cell = view ? view->CellAt(index) : nullptr;
        if (!cell) return ::testing::AssertionFailure() << "no cell " << index << " in list " << listId;
        engine::ActionResult r = tw->Tap(Centre(cell));
        if (!r) return ::testing::AssertionFailure() << r.error;
        return ::testing::AssertionSuccess();
    }
    // The markers under the globe's "Img" that carry a list other than the featured one.
    std::vector<SceneObject*> Highlights() {
        std::vector<SpriteListID*> tags;
        ui->Earth->FindChild("Img")->GetComponentsInChildren<SpriteListID>(tags, true);
        std::vector<SceneObject*> out;
        for (auto* t : tags)
            if (t->ListID != 0 && t->gameObject()->activeSelf()) out.push_back(t->gameObject());
        return out;
    }
};

// A line of its own, not a part of a longer one (a reply logged whole holds every name too).
bool HasLine(const engine::LogCapture& log, const std::string& text) {
    for (const auto& r : log.Records())
        if (r.text == text) return true;
    return false;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int LitShapes(SceneObject* earth) {
    std::vector<engine::MeshRenderer*> shapes;
    earth->FindChild("Gjxq")->GetComponentsInChildren<engine::MeshRenderer>(shapes, true);
    int lit = 0;
    for (auto* r : shapes) lit += r->enabled();
    return lit;
}

bool Playing(const char* name) {
    auto* s = SceneObject::Find(name)->GetComponent<engine::AudioSourceComponent>();
    return s->HasSource() && s->source().IsPlaying();
}

}  // namespace

TEST(Browser, StartsFromItsFolderAndEveryTabShowsItsList) {
    BrowserScene b;
    b.Prepare("browser");
    ASSERT_TRUE(b.Open());
    const std::string root = AndroidTestBtn::Instance->fileRoot;
    EXPECT_EQ(root, (engine::Paths::PackagedDataDir() / "streaming").string());

    // The folder is known at start: the loading begins in the first frame.
    b.tw->Step();
    EXPECT_EQ(ResourceManager::Instance->earthModelPath, root + "/models/earth.ab");

    // The bar runs over 3 s whatever the loads do, and ends at 1.
    auto* slider = b.Obj("Canvas/LoadingPanel/Slider")->GetComponent<engine::Slider>();
    int frames = 1;
    while (slider->value() < 1.0f && frames < 200) {
        b.Frames(1);
        ++frames;
    }
    EXPECT_LE(frames, 3 * 60 + 2);
    ASSERT_TRUE(b.Started()) << b.tw->log().Joined();
    EXPECT_FLOAT_EQ(slider->value(), 1.0f);
    EXPECT_FALSE(b.Obj("Canvas/LoadingPanel")->activeSelf());
    EXPECT_TRUE(b.tw->log().Contains("vistar3DSendMessage：SUCCESS"));
    EXPECT_TRUE(b.host->words.empty()) << "the stand-in only logs its success";

    // The packaged globe is not rim-lit: its shader and colours stay.
    auto* earth = b.ui->Earth.get();
    ASSERT_NE(earth, nullptr);
    auto material = earth->GetComponent<engine::Renderer>()->sharedMaterial();
    EXPECT_EQ(material->shader()->name(), "Globe");
    EXPECT_FALSE(material->HasProperty("_RimColor"));
    EXPECT_NE(earth->FindChild("Gjxq"), nullptr);
    EXPECT_NE(earth->FindChildOptional("Img/长城"), nullptr) << "the featured places stand on the globe";

    // The country file is copied to the writable folder and its groups are read in order.
    const std::string countryFile = "getExploreContentByCategoey_1.json";
    EXPECT_EQ(ReadAll(engine::Paths::Writable(countryFile)), ReadAll(fs::path(root) / countryFile));
    int at = 0;
    for (const char* group : {"亚洲", "欧洲", "非洲", "北美洲", "南美洲", "大洋洲"}) {
        int next = b.tw->log().IndexOf(std::string("Country Category: ") + group, at);
        EXPECT_GE(next, at) << group;
        at = std::max(next, at);
    }

    // The parks' gallery: one card per picture, named, once its button is tapped; folded away
    // with its own button.
    ASSERT_TRUE(b.tw->Tap("Canvas/EarthPanel/ParkBtn"));
    b.Frames(2);
    ASSERT_TRUE(b.Obj("Canvas/ParkGallery")->activeSelf());
    SceneObject* gallery = b.Obj("Canvas/ParkGallery/Viewport/Content");
    ASSERT_TRUE(b.StepUntil([&] { return gallery->childCount() == 5; }, 120)) << gallery->childCount();
    std::vector<std::string> parks;
    for (int i = 0; i < gallery->childCount(); ++i) {
        SceneObject* card = gallery->GetChild(i);
        parks.push_back(card->GetChild(0)->GetComponent<engine::Text>()->text());
        EXPECT_NE(card->GetChild(1)->GetComponent<engine::UIImage>()->sprite(), nullptr) << parks.back();
    }
    std::sort(parks.begin(), parks.end());
    EXPECT_EQ(parks, (std::vector<std::string>{"乞力马扎罗山", "伊瓜苏瀑布", "大堡礁", "桂林山水", "科罗拉多大峡谷"}));
    ASSERT_TRUE(b.tw->Tap("Canvas/ParkGallery/HideBtn"));
    b.Frames(2);
    EXPECT_FALSE(b.Obj("Canvas/ParkGallery")->activeSelf());

    // Without a category service the test buttons say so and send nothing.
    b.Obj("Canvas/CategoryTest")->SetActive(true);
    ASSERT_TRUE(b.tw->Tap("Canvas/CategoryTest/GetParkBtn"));
    ASSERT_TRUE(b.tw->Tap("Canvas/CategoryTest/BtnClick"));
    b.Frames(2);
    EXPECT_TRUE(b.tw->log().ContainsError("getExploreContentByCategoey: no category service is set"));
    EXPECT_TRUE(b.tw->log().ContainsError("getCategoryList: no category service is set"));
    b.Obj("Canvas/CategoryTest")->SetActive(false);

    // The featured list opens with the globe mode's button.
    ASSERT_TRUE(b.tw->Tap("Canvas/EarthPanel/ExplainBtn"));
    b.Frames(2);
    EXPECT_EQ(b.ui->ListViewOf(0)->totalCount, 10);
    EXPECT_EQ(b.CellText(0, 0), "长城");
    EXPECT_NE(b.CountText().find("(10/"), std::string::npos) << b.CountText();

    // The largest list, then an empty one.
    ASSERT_TRUE(b.tw->Tap(std::string(kTabs) + "4"));
    b.Frames(2);
    EXPECT_TRUE(b.Obj("Canvas/ExplainPanel/Lists/Animal Scroll Rect")->activeSelf());
    EXPECT_FALSE(b.Obj("Canvas/ExplainPanel/Lists/JingXuan Scroll Rect")->activeSelf());
    EXPECT_EQ(b.ui->ListViewOf(4)->totalCount, 43);
    EXPECT_NE(b.CountText().find("(43/"), std::string::npos);

    // Two places in a row: one highlight marker, at the second place, with its list.
    ASSERT_TRUE(b.TapCell(4, 0));
    b.Frames(2);
    ASSERT_EQ(b.Highlights().size(), 1u);
    EXPECT_EQ(b.Highlights()[0]->name, b.ui->RootModelOf(4).content.EarthExplainList[0].name);
    ASSERT_TRUE(b.tw->Tap(std::string(kTabs) + "2"));
    b.Frames(2);
    ASSERT_TRUE(b.TapCell(6, 1));
    b.Frames(2);
    ASSERT_EQ(b.Highlights().size(), 1u);
    SceneObject* marker = b.Highlights()[0];
    EXPECT_EQ(marker->name, b.ui->RootModelOf(6).content.EarthExplainList[1].name);
    EXPECT_EQ(marker->GetComponent<SpriteListID>()->ListID, 6);
    EXPECT_NE(marker->GetComponent<engine::SpriteRenderer>()->sprite, nullptr);

    // The revolutionary sites' file holds no place: an empty list and a count of 0.
    ASSERT_TRUE(b.tw->Tap(std::string(kTabs) + "9"));
    b.Frames(2);
    EXPECT_EQ(b.ui->ListViewOf(11)->totalCount, 0);
    EXPECT_EQ(b.ui->ListViewOf(11)->CellAt(0), nullptr);
    EXPECT_EQ(b.CountText(), "");

    // Countries: a title per group, rows of three.
    ASSERT_TRUE(b.tw->Tap(std::string(kTabs) + "1"));
    b.Frames(2);
    EXPECT_TRUE(b.Obj("Canvas/ExplainPanel/Lists/CountryScroll View")->activeSelf());
    CountryView* cv = CountryView::Instance();
    // The groups as the packaged country file holds them.
    std::vector<int> groups;
    {
        std::ifstream in(engine::Paths::Packaged("streaming/getExploreContentByCategoey_1.json"));
        const auto doc = nlohmann::json::parse(in);
        for (const auto& g : doc["content"]["Countrys"]) groups.push_back(int(g["countryList"].size()));
    }
    int rows = 0, countries = 0;
    for (int n : groups) rows += (n + 2) / 3, countries += n;
    EXPECT_EQ(cv->titleNum, int(groups.size()));
    EXPECT_EQ(cv->itemNum, rows);
    EXPECT_NE(b.CountText().find("(" + std::to_string(countries) + "/"), std::string::npos);

    // A country lights its shape; a place found by name switches every shape off again and
    // takes the highlight with the search's list.
    SceneObject* firstRow = cv->ParentTran->gameObject()->GetChild(1);
    ASSERT_TRUE(b.tw->Tap(Centre(firstRow->GetChild(0))));
    b.Frames(2);
    EXPECT_EQ(LitShapes(earth), 1);
    std::string error;
    auto cellTemplate = engine::SceneLoader::LoadTemplate("browserAttractionsCell", error);
    ASSERT_TRUE(cellTemplate) << error;
    SceneObject* found = engine::Instantiate(*cellTemplate, b.Obj("Canvas"), false);
    engine::RectTransform::Of(found)->SetAnchoredPosition({960, -500});
    EarthExplainListItem place = b.ui->RootModelOf(4).content.EarthExplainList[2];
    place.name = "非洲大草原象";
    auto* result = found->GetComponent<Attractions_Item>();
    result->SetInfo(place, b.ui->markerTemplate, 99, 0);
    b.Frames(1);
    EXPECT_EQ(found->FindChild("Text")->GetComponent<engine::Text>()->text(), "非洲大草...");
    EXPECT_NE(found->FindChild("Image")->GetComponent<engine::UIImage>()->sprite(), nullptr);
    ASSERT_TRUE(b.tw->Tap(Centre(found)));
    b.Frames(2);
    EXPECT_EQ(LitShapes(earth), 0);
    ASSERT_EQ(b.Highlights().size(), 1u);
    EXPECT_EQ(b.Highlights()[0]->name, "非洲大草原象");
    EXPECT_EQ(b.Highlights()[0]->GetComponent<SpriteListID>()->ListID, 99);
    engine::Destroy(found);

    // A folded panel comes back with the expand button; an unknown panel index brings none.
    ASSERT_TRUE(b.tw->Tap("Canvas/ExplainPanel/HideBtn"));
    b.Frames(2);
    EXPECT_FALSE(b.Obj("Canvas/ExplainPanel")->activeSelf());
    ASSERT_TRUE(b.Obj("Canvas/ExpandBtn")->activeSelf());
    b.ui->RecoverIndex = 3;
    ASSERT_TRUE(b.tw->Tap("Canvas/ExpandBtn"));
    b.Frames(2);
    EXPECT_FALSE(b.Obj("Canvas/ExplainPanel")->activeSelf());
    EXPECT_FALSE(b.Obj("Canvas/Model3DPanel")->activeSelf());
    EXPECT_TRUE(b.Obj("Canvas/ExpandBtn")->activeSelf());
    EXPECT_TRUE(Playing("ClickSound"));
    b.ui->RecoverIndex = 0;
    ASSERT_TRUE(b.tw->Tap("Canvas/ExpandBtn"));
    b.Frames(2);
    EXPECT_TRUE(b.Obj("Canvas/ExplainPanel")->activeSelf());
}

TEST(Browser, ModelListIsInPinyinOrderAndTheMusicMakesWayForANarration) {
    BrowserScene b;
    b.Prepare("browser");
    ASSERT_TRUE(b.Open());
    ASSERT_TRUE(b.Started()) << b.tw->log().Joined();

    ASSERT_TRUE(b.tw->Tap("Canvas/EarthPanel/Model3DBtn"));
    b.Frames(2);
    EXPECT_TRUE(b.Obj("Canvas/Model3DPanel")->activeSelf());
    EXPECT_FALSE(b.Obj("Canvas/ExplainPanel")->activeSelf());
    std::vector<std::string> names;
    for (const auto& item : b.ui->ModelRootModel.content.EarthExplainList) names.push_back(item.name);
    // 柏林 is Bólín, not the usual bǎi: it still sorts under B.
    const std::vector<std::string> expected = {"埃菲尔铁塔",       "澳门旅游塔",   "柏林电视塔",       "帝国大厦",
                                               "哈利法塔",         "华盛顿纪念碑", "里约热内卢基督像", "首尔塔",
                                               "圣帕特里克大教堂", "太空针塔"};
    EXPECT_EQ(names, expected);
    auto* cell = b.Obj("Canvas/Model3DPanel/Model Scroll Rect")->GetComponent<engine::RecyclingList>()->CellAt(0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->FindChild("Text")->GetComponent<engine::Text>()->text(), "埃菲尔铁塔");

    // A model opens the model view: the orbit camera takes over from the path rig, and back.
    ASSERT_TRUE(b.tw->Tap(Centre(cell)));
    b.Frames(2);
    EXPECT_TRUE(b.Obj("Canvas/ModelPanel")->activeSelf());
    EXPECT_FALSE(b.ui->Earth->activeSelf());
    EXPECT_TRUE(CamRotateControl::Instance->enabled());
    EXPECT_EQ(CamRotateControl::Instance->distance, 35);

    // The music plays until a narration starts, and is back right after it ends.
    b.Frames(15);
    ASSERT_TRUE(Playing("Bgm"));
    auto* narration = b.Obj("Narration")->GetComponent<engine::AudioSourceComponent>();
    narration->source().clip = engine::AudioSourceComponent::LoadClip("audio/bgm.mp3");
    ASSERT_NE(narration->source().clip, nullptr);
    narration->source().Play();
    int frames = 0;
    while (Playing("Bgm") && frames < 30) {
        b.Frames(1);
        ++frames;
    }
    EXPECT_LE(frames, 12) << "the music is stopped within 0.2 s";
    // The child pauses the narration with its button: the music comes back.
    ASSERT_TRUE(b.tw->Tap("Canvas/ModelPanel/Play_StopBtn"));
    frames = 0;
    while (!Playing("Bgm") && frames < 30) {
        b.Frames(1);
        ++frames;
    }
    EXPECT_LE(frames, 12) << "the music is back within 0.2 s";

    ASSERT_TRUE(b.tw->Tap("Canvas/ModelPanel/BackBtn"));
    b.Frames(2);
    EXPECT_TRUE(b.ui->Earth->activeSelf());
    EXPECT_FALSE(CamRotateControl::Instance->enabled());
    EXPECT_FALSE(narration->source().IsPlaying());
}

TEST(Browser, WaitsForItsFolderAndAMissingFileLeavesOnlyItsListEmpty) {
    BrowserScene b;
    b.Prepare("browser");
    // The browser's folder without the animals' and the featured files, with a broken country
    // file, and pictures of its own to stand on the globe one by one.
    const fs::path packaged = engine::Paths::PackagedDataDir() / "streaming";
    fs::path folder = b.scratch / "streaming";
    fs::create_directories(folder / "textures" / "earthShowImg");
    for (const auto& e : fs::directory_iterator(packaged)) {
        std::string name = e.path().filename().string();
        if (name == "getExploreContentByCategoey_4.json" || name == "getExploreContentByCategoey_0.json" ||
            name == "getExploreContentByCategoey_1.json" || name == "textures")
            continue;
        fs::create_symlink(e.path(), folder / name);
    }
    for (const auto& e : fs::directory_iterator(packaged / "textures"))
        if (e.path().filename() != "earthShowImg")
            fs::create_symlink(e.path(), folder / "textures" / e.path().filename());
    for (const char* picture : {"changcheng_earth.png", "gugong_earth.png"})
        fs::copy_file(packaged / "textures" / "earthShowImg" / picture, folder / "textures" / "earthShowImg" / picture);
    std::ofstream(folder / "getExploreContentByCategoey_1.json") << R"({"content":{"Countrys":[{"countryCategory":"亚)";
    ASSERT_TRUE(b.Open());
    AndroidTestBtn::Instance->fileRoot.clear();
    b.Frames(30);
    EXPECT_NE(ResourceManager::Instance->earthModelPath, folder.string() + "/models/earth.ab")
        << "nothing loads before the folder is known";
    AndroidTestBtn::Instance->fileRoot = folder.string();
    ASSERT_TRUE(b.Started()) << b.tw->log().Joined();
    EXPECT_EQ(ResourceManager::Instance->earthModelPath, folder.string() + "/models/earth.ab");

    EXPECT_TRUE(b.tw->log().ContainsError("getExploreContentByCategoey_4.json"));
    EXPECT_TRUE(b.tw->log().ContainsError("getExploreContentByCategoey_0.json"));
    // The broken country file: one error, no group read.
    EXPECT_TRUE(b.tw->log().ContainsError("ReadCountryJson: getExploreContentByCategoey_1.json"));
    EXPECT_FALSE(b.tw->log().Contains("Country Category: "));

    // The featured places fetched picture by picture: each arrived picture stands on the globe
    // (unlifted, its box above its foot), a missing one makes no marker and says so.
    std::ofstream(folder / "getExploreContentByCategoey_0.json") << R"({"content":{"EarthExplainList":[
        {"name":"零点","earthShowImg":"pics/changcheng_earth.png","lat":"0","lng":"0"},
        {"name":"无图","earthShowImg":"pics/nosuch_earth.png","lat":"10","lng":"10"},
        {"name":"东经九十","earthShowImg":"gugong_earth.png","lat":"0.0","lng":"90"}]}})";
    SceneObject* img = b.ui->Earth->FindChild("Img");
    const int markersBefore = img->childCount();
    EarthPoints::Instance->StartRoutine(EarthPoints::Instance->LoadImages());
    ASSERT_TRUE(b.StepUntil([&] { return img->childCount() == markersBefore + 2; }, 120)) << b.tw->log().Joined();
    b.Frames(10);
    EXPECT_EQ(img->childCount(), markersBefore + 2);
    EXPECT_TRUE(b.tw->log().ContainsError("nosuch_earth.png"));
    EXPECT_EQ(img->FindChildOptional("无图"), nullptr);
    struct Expected {
        const char* name;
        engine::Vector3 position;
    };
    for (const Expected& e : {Expected{"零点", {10, 0, 0}}, Expected{"东经九十", {0, 0, 10}}}) {
        SceneObject* m = img->FindChildOptional(e.name);
        ASSERT_NE(m, nullptr) << e.name;
        engine::Vector3 p = m->transform().localPosition;
        // Its turn is the scene's: the picture faces the child, whatever way it was stood up.
        EXPECT_NEAR((p - e.position).magnitude(), 0, 1e-4f) << e.name << " at " << p.x << " " << p.y << " " << p.z;
        EXPECT_FLOAT_EQ(m->transform().localScale.x, 0.15f);
        auto* box = m->GetComponent<engine::BoxCollider>();
        EXPECT_EQ(box->center.y, 1.0f);
        EXPECT_EQ(box->size.x, 2.0f);
        EXPECT_EQ(m->GetComponent<SpriteListID>()->ListID, 0);
        EXPECT_NE(m->GetComponent<engine::SpriteRenderer>()->sprite, nullptr) << e.name;
    }
    ASSERT_TRUE(b.tw->Tap(std::string(kTabs) + "0"));
    b.Frames(2);
    EXPECT_EQ(b.ui->ListViewOf(0)->totalCount, 0);
    EXPECT_EQ(b.CountText(), "");
    ASSERT_TRUE(b.tw->Tap(std::string(kTabs) + "4"));
    b.Frames(2);
    EXPECT_EQ(b.ui->ListViewOf(4)->totalCount, 0);
    // The rest still works.
    ASSERT_TRUE(b.tw->Tap(std::string(kTabs) + "3"));
    b.Frames(2);
    EXPECT_EQ(b.ui->ListViewOf(12)->totalCount, 8);
    EXPECT_EQ(b.CellText(12, 0), "尼亚加拉瀑布");

    // A country group without countries gives its title and no row.
    std::optional<RootCountry> root = DecodeRootCountry(
        R"({"content":{"Countrys":[{"countryCategory":"南极洲","countryList":[]},
            {"countryCategory":"亚洲","countryList":[{"name":"中国","coverImg":"c/zhongguo.png","modelUrl":"zhongguo"}]}]}})");
    ASSERT_TRUE(root);
    CountryView* cv = CountryView::Instance();
    SceneObject* content = cv->ParentTran->gameObject();
    int before = content->childCount();
    cv->Build(*root);
    EXPECT_EQ(cv->titleNum, 2);
    EXPECT_EQ(cv->itemNum, 1);
    EXPECT_EQ(content->childCount() - before, 3);
}

TEST(Browser, TheCategoryServiceFeedsTheListsAndAFailedCategoryStaysEmpty) {
    BrowserScene b;
    b.Prepare("browser");
    // The service's category files without the animals'.
    fs::path folder = b.scratch / "service";
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(engine::Paths::PackagedDataDir() / "streaming"))
        if (e.path().extension() == ".json" && e.path().filename() != "getExploreContentByCategoey_4.json")
            fs::copy_file(e.path(), folder / e.path().filename());
    globe_test::LocalService svc;
    globe_server::ServiceOptions options;
    options.streamingDir = folder;
    options.logRequests = false;
    globe_server::ContentService service(options);
    service.Mount(svc.server);
    svc.Start();
    // In front of it, one that holds the featured places back until the loading screen is gone.
    std::atomic<bool> releaseFeatured{false};
    globe_test::LocalService front;
    auto forward = [&](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("categoryId") == "0")
            while (!releaseFeatured) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        httplib::Client client(svc.Base());
        httplib::Params params(req.params.begin(), req.params.end());
        auto r = client.Post(req.path, params);
        if (!r) return void(res.status = 502);
        res.status = r->status;
        res.set_content(r->body, r->get_header_value("Content-Type"));
    };
    front.server.Post("/learning/earth/getExploreContentByCategoey", forward);
    front.server.Post("/learning/earth/getCategoryList", forward);
    front.Start();
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }  // a failed check must not leave the server's thread waiting
    } release{releaseFeatured};
    ViewSettings::Current().categoryBase = front.Base() + "/";
    ASSERT_TRUE(b.Open());
    ASSERT_TRUE(b.Started()) << b.tw->log().Joined();
    // The categories are asked for together and answer in any order: the missing one's error
    // can come after the others' lists.
    ASSERT_TRUE(b.StepUntil([&] { return b.ui->RootModelOf(12).content.EarthExplainList.size() == 8; }, 600));
    EXPECT_TRUE(b.StepUntil([&] { return b.tw->log().ContainsError("category 4"); }, 600)) << b.tw->log().Joined();
    // The featured tab before its places arrived: an empty list; once they are in, it fills.
    ASSERT_TRUE(b.tw->Tap(std::string(kTabs) + "0"));
    b.Frames(2);
    EXPECT_EQ(b.ui->ListViewOf(0)->totalCount, 0);
    EXPECT_EQ(b.CountText(), "");
    releaseFeatured = true;
    ASSERT_TRUE(b.StepUntil([&] { return !b.ui->RootModelOf(0).content.EarthExplainList.empty(); }, 600));
    ASSERT_TRUE(b.tw->Tap(std::string(kTabs) + "0"));
    b.Frames(2);
    EXPECT_EQ(b.ui->ListViewOf(0)->totalCount, 10);
    EXPECT_EQ(b.CellText(0, 0), "长城");
    EXPECT_NE(b.CountText().find("(10/"), std::string::npos);
    ASSERT_TRUE(b.tw->Tap(std::string(kTabs) + "4"));
    b.Frames(2);
    EXPECT_EQ(b.ui->ListViewOf(4)->totalCount, 0);
    ASSERT_TRUE(b.tw->Tap(std::string(kTabs) + "3"));
    b.Frames(2);
    EXPECT_EQ(b.CellText(12, 0), "尼亚加拉瀑布");
    // The service joins a narration into one text.
    const EarthExplainList& first = b.ui->RootModelOf(12).content.EarthExplainList[0];
    ASSERT_EQ(first.audioText.size(), 1u);
    EXPECT_EQ(first.audioText[0].rfind("尼亚加拉瀑布位于", 0), 0u);
    // The model list has no endpoint: it is still the packaged file's.
    EXPECT_EQ(b.ui->ModelRootModel.content.EarthExplainList.size(), 10u);

    // The test buttons: a page of parks, each name a line of its own, and the category list.
    b.Obj("Canvas/CategoryTest")->SetActive(true);
    ASSERT_TRUE(b.tw->Tap("Canvas/CategoryTest/GetParkBtn"));
    ASSERT_TRUE(b.StepUntil([&] { return HasLine(b.tw->log(), "乞力马扎罗山"); }, 600)) << b.tw->log().Joined();
    for (const char* park : {"科罗拉多大峡谷", "大堡礁", "桂林山水", "伊瓜苏瀑布"})
        EXPECT_TRUE(HasLine(b.tw->log(), park)) << park;
    ASSERT_TRUE(b.tw->Tap("Canvas/CategoryTest/BtnClick"));
    ASSERT_TRUE(b.StepUntil([&] { return b.tw->log().Contains("\"categoryId\":0"); }, 600)) << b.tw->log().Joined();
}

TEST(BrowserText, NamesAreCutByCharactersAndPositionsMustBeNumbers) {
    // A category cell shows 9 characters whole and cuts 10 to 8 and "..."; a country cell cuts
    // at 4. Chinese characters count one each, not by their three bytes.
    EXPECT_EQ(ShortName("一二三四五六七八九", 9, 8), "一二三四五六七八九");
    EXPECT_EQ(ShortName("一二三四五六七八九十", 9, 8), "一二三四五六七八...");
    EXPECT_EQ(ShortName("中非共和国", 4, 4), "中非共和...");
    EXPECT_EQ(ShortName("中国", 4, 4), "中国");
    EXPECT_EQ(ShortName("Madagascar", 9, 8), "Madagasc...");

    EXPECT_EQ(Degrees("-79.07"), -79.07f);
    EXPECT_EQ(Degrees(" 40.68 "), 40.68f);
    for (const char* bad : {"", "北纬40", "40.6x", "nan", "inf"}) EXPECT_FALSE(Degrees(bad)) << bad;
}

TEST(Browser, WithoutItsGlobeTheLoadingScreenStaysWhileTheBarStillFills) {
    BrowserScene b;
    b.Prepare("browser");
    // The browser's folder without the globe bundle, nor the country file.
    fs::path folder = b.scratch / "streaming";
    fs::create_directories(folder / "models");
    for (const auto& e : fs::recursive_directory_iterator(engine::Paths::PackagedDataDir() / "streaming")) {
        fs::path rel = fs::relative(e.path(), engine::Paths::PackagedDataDir() / "streaming");
        if (e.is_directory() || rel == fs::path("models") / "earth.ab" || rel == "getExploreContentByCategoey_1.json")
            continue;
        fs::create_directories((folder / rel).parent_path());
        fs::create_symlink(e.path(), folder / rel);
    }
    ASSERT_TRUE(b.Open());
    AndroidTestBtn::Instance->fileRoot = folder.string();
    auto* slider = b.Obj("Canvas/LoadingPanel/Slider")->GetComponent<engine::Slider>();
    int frames = 0;
    while (slider->value() < 1.0f && frames < 240) {
        b.Frames(1);
        ++frames;
    }
    // The bar runs its 3 s though nothing after the globe can load.
    EXPECT_GE(frames, 3 * 60 - 2);
    EXPECT_LE(frames, 3 * 60 + 2);
    b.Frames(60);
    EXPECT_FALSE(b.load->done);
    EXPECT_TRUE(b.Obj("Canvas/LoadingPanel")->activeSelf());
    EXPECT_TRUE(b.tw->log().ContainsError("Load: the globe bundle has no \"Earth\""));
    EXPECT_EQ(b.ui->Earth.get(), nullptr);
    // The country file is read whether the globe came or not: missing, it is one error line.
    EXPECT_TRUE(b.tw->log().ContainsError("ReadCountryJson: getExploreContentByCategoey_1.json"));
    EXPECT_FALSE(fs::exists(engine::Paths::Writable("getExploreContentByCategoey_1.json")));
}
