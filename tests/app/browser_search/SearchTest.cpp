// The category panel's search typed and tapped the way a child does it, against the real
// content service: the word reaches the service as typed, the answer's two groups, the way back
// to the featured list, failed and broken answers, and two searches overlapping.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/assets/ResourceManager.h"
#include "app/browser/ClickShowOrHide.h"
#include "app/browser/Load.h"
#include "app/browser/SearchBtn.h"
#include "app/browser/SpriteListID.h"
#include "app/browser/UIContro.h"
#include "app/globe/EarthExtention.h"
#include "app/main/ViewSettings.h"
#include "app/viewer/SidebarPanel_3D.h"
#include "engine/core/SceneObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Collider.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "server/ContentService.h"
#include "tests/support/GlobeScene.h"
#include "tests/support/LocalService.h"

namespace fs = std::filesystem;
using engine::SceneObject;
using nlohmann::json;

namespace {

// The count every list shows under its title before a search: the 91 places of the category
// files and the service's one extra animal, and every country of the packaged country file.
std::string FullCount() {
    std::ifstream in(engine::Paths::Packaged("streaming/getExploreContentByCategoey_1.json"));
    const nlohmann::json doc = nlohmann::json::parse(in);
    int countries = 0;
    for (const auto& g : doc["content"]["Countrys"]) countries += int(g["countryList"].size());
    return "<color=#BFBFBF>(10/" + std::to_string(91 + countries) + ")</color>";
}

constexpr const char* kPanel = "Canvas/ExplainPanel";
// Chinese, spaces and the characters a form or an address would take for its own.
constexpr const char* kOddWord = "新 国 & #%";

engine::Vector2 Centre(SceneObject* o) {
    engine::Canvas::ForceUpdateCanvases();
    engine::Rect r = engine::RectTransform::Of(o)->GetWorldRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

// The packaged category files with one country and one animal whose names hold the odd word.
fs::path ServiceFolder(const fs::path& scratch) {
    fs::path folder = scratch / "service";
    fs::create_directories(folder);
    for (const auto& e : fs::directory_iterator(engine::Paths::PackagedDataDir() / "streaming"))
        if (e.path().extension() == ".json") fs::copy_file(e.path(), folder / e.path().filename());
    auto patch = [&](const char* file, auto&& fn) {
        std::ifstream in(folder / file);
        json doc = json::parse(in);
        in.close();
        fn(doc);
        std::ofstream(folder / file) << doc.dump();
    };
    patch("getExploreContentByCategoey_1.json", [](json& doc) {
        json c = doc["content"]["Countrys"][0]["countryList"][0];
        c["name"] = kOddWord;
        doc["content"]["Countrys"][0]["countryList"].push_back(c);
    });
    patch("getExploreContentByCategoey_4.json", [](json& doc) {
        json p = doc["content"]["EarthExplainList"][0];
        p["name"] = std::string(kOddWord) + "熊猫";
        doc["content"]["EarthExplainList"].push_back(p);
    });
    return folder;
}

// In front of the service: records every search word, answers some words itself (a failure,
// a broken text) and holds the answer to another back until released.
struct Front {
    globe_test::LocalService svc;
    std::mutex mutex;
    std::vector<std::string> words;
    std::atomic<bool> release{false};
    std::atomic<int> answered{0};
    std::string heldWord = "埃及慢";

    void Start(const std::string& base) {
        auto forward = [base](const httplib::Request& req, httplib::Response& res) {
            httplib::Client client(base);
            httplib::Params params(req.params.begin(), req.params.end());
            auto r = client.Post(req.path, params);
            if (!r) return void(res.status = 502);
            res.status = r->status;
            res.set_content(r->body, r->get_header_value("Content-Type"));
        };
        svc.server.Post("/learning/earth/getExploreContentByCategoey", forward);
        svc.server.Post(SearchBtn::kPath, [this, forward](const httplib::Request& req, httplib::Response& res) {
            std::string word = req.get_param_value("searchWord");
            {
                std::lock_guard lock(mutex);
                words.push_back(word);
            }
            if (word == "坏了吧") {
                res.status = 500;
                res.set_content("down", "text/plain");
            } else if (word == "乱码了") {
                res.set_content("{\"content\": [oops", "application/json");
            } else {
                if (word == heldWord)
                    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                forward(req, res);
            }
            ++answered;
        });
        svc.Start();
    }
    std::vector<std::string> Words() {
        std::lock_guard lock(mutex);
        return words;
    }
};

class SearchScene : public globe_test::GlobeScene {
public:
    ::Load* load = nullptr;
    SearchBtn* search = nullptr;

    ::testing::AssertionResult Open() {
        if (!tw->LoadScene("EarthBrowser")) return ::testing::AssertionFailure() << tw->log().Joined();
        load = SceneObject::Find("Load")->GetComponent<::Load>();
        if (!StepUntil([&] { return load->done; })) return ::testing::AssertionFailure() << tw->log().Joined();
        search = SearchBtn::Instance;
        return ::testing::AssertionSuccess();
    }
    SceneObject* Obj(const std::string& path) {
        size_t slash = path.find('/');
        SceneObject* root = SceneObject::Find(path.substr(0, slash));
        return slash == std::string::npos || !root ? root : root->FindChild(path.substr(slash + 1));
    }
    SceneObject* Panel(const std::string& path) { return Obj(std::string(kPanel) + "/" + path); }
    std::string CountText() { return Panel("CountText")->GetComponent<engine::Text>()->text(); }
    // Types into the box (focused by a tap) and taps the search button.
    ::testing::AssertionResult Search(const std::string& word) {
        if (auto r = tw->Tap(std::string(kPanel) + "/InputField"); !r) return ::testing::AssertionFailure() << r.error;
        if (auto r = tw->Type(word); !r) return ::testing::AssertionFailure() << r.error;
        if (auto r = tw->Tap(std::string(kPanel) + "/SearchBtn"); !r) return ::testing::AssertionFailure() << r.error;
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult Clear() {
        if (auto r = tw->Tap(std::string(kPanel) + "/InputField/ClearBtn"); !r)
            return ::testing::AssertionFailure() << r.error;
        Frames(2);
        return ::testing::AssertionSuccess();
    }
    // The results' rows and titles, in order: "T:" a title, "C:" a country row, "P:" a place row.
    std::vector<std::string> Layout() {
        std::vector<std::string> out;
        for (const auto& child : search->ParentTran->gameObject()->children()) {
            if (SceneObject* text = child->FindChildOptional("Text")) {
                out.push_back((child->activeSelf() ? "T:" : "t:") + text->GetComponent<engine::Text>()->text());
                continue;
            }
            std::string row;
            for (const auto& cell : child->children())
                row += (row.empty() ? "" : "|") + cell->FindChild("Text")->GetComponent<engine::Text>()->text();
            out.push_back(row);
        }
        return out;
    }
};

}  // namespace

TEST(BrowserSearch, TypedWordsFindCountriesAndPlacesAndOnlyTheNewestSearchShows) {
    SearchScene b;
    b.Prepare("browser-search");
    globe_server::ServiceOptions options;
    options.streamingDir = ServiceFolder(b.scratch);
    options.logRequests = false;
    globe_server::ContentService service(options);
    globe_test::LocalService svc;
    service.Mount(svc.server);
    svc.Start();
    Front front;
    front.Start(svc.Base());
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }  // a failed check must not leave the server's thread waiting
    } release{front.release};
    ViewSettings::Current().categoryBase = front.svc.Base() + "/";
    ASSERT_TRUE(b.Open());
    ASSERT_TRUE(b.StepUntil([&] { return UIContro::Instance->answered.size() == 12; }, 600));
    ASSERT_TRUE(b.tw->Tap("Canvas/EarthPanel/ExplainBtn"));
    b.Frames(2);
    // Every place of the ten categories and the featured list, and every country: the animals
    // have one more from the service, the countries come from the packaged file.
    EXPECT_EQ(b.CountText(), FullCount());

    // A word with a space and the characters of a form reaches the service as typed and gives
    // both groups: a title over a row of one country, the places' bar over a row of one place.
    ASSERT_TRUE(b.Search(kOddWord));
    ASSERT_TRUE(b.StepUntil([&] { return !b.search->attractions.empty(); }, 600)) << b.tw->log().Joined();
    b.Frames(1);
    EXPECT_EQ(front.Words(), std::vector<std::string>{kOddWord});
    EXPECT_EQ(b.Layout(), (std::vector<std::string>{"T:国家", "新 国 ...", "T:景点", "新 国 ..."}));
    EXPECT_TRUE(b.Panel("SearchScroll View")->activeSelf());
    EXPECT_FALSE(b.Panel("TitleScroll View")->activeSelf());
    EXPECT_FALSE(b.Panel("Lists/JingXuan Scroll Rect")->activeSelf());
    EXPECT_EQ(b.CountText(), "");
    EXPECT_EQ(b.search->ContentRectTran->sizeDelta().y,
              b.search->countrySize.y + b.search->titleSize.y + b.search->itemSize.y + b.search->titleBarSize.y);

    // The found place marks itself on the globe as a search result.
    SceneObject* placeRow = b.search->ParentTran->gameObject()->GetChild(3);
    ASSERT_TRUE(b.tw->Tap(Centre(placeRow->GetChild(0))));
    b.Frames(2);
    SceneObject* marker = UIContro::Instance->sprite.get();
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->activeSelf());
    EXPECT_EQ(marker->name, std::string(kOddWord) + "熊猫");
    EXPECT_EQ(marker->GetComponent<SpriteListID>()->ListID, 99);

    // Emptying the box by its keys brings the featured list back.
    ASSERT_TRUE(b.tw->Tap(std::string(kPanel) + "/InputField"));
    for (int i = 0; i < 8; ++i) {
        engine::Input::FeedKey(engine::KeyCode::Backspace, true);
        b.Frames(1);
        engine::Input::FeedKey(engine::KeyCode::Backspace, false);
        b.Frames(1);
    }
    b.Frames(1);
    EXPECT_FALSE(b.Panel("SearchScroll View")->activeSelf());
    EXPECT_TRUE(b.Panel("TitleScroll View")->activeSelf());
    EXPECT_TRUE(b.Panel("Lists/JingXuan Scroll Rect")->activeSelf());
    EXPECT_FALSE(b.Panel("InputField/ClearBtn")->activeSelf());
    EXPECT_EQ(b.CountText(), FullCount());

    // A word the service has many of: three countries a row, two places a row.
    ASSERT_TRUE(b.Search("埃"));
    b.Frames(2);
    EXPECT_TRUE(b.Panel("Tip")->activeSelf()) << "one character is too short to search";
    EXPECT_EQ(front.Words().size(), 1u);
    b.Frames(3 * 60 + 2);
    EXPECT_FALSE(b.Panel("Tip")->activeSelf());
    ASSERT_TRUE(b.Search("罗"));  // appended: "埃罗" finds nothing
    ASSERT_TRUE(b.StepUntil([&] { return front.answered == 2; }, 600));
    b.Frames(3);
    EXPECT_TRUE(b.Panel("SearchScroll View/NoResult")->activeSelf());
    EXPECT_TRUE(b.Layout().empty());
    ASSERT_TRUE(b.Clear());
    EXPECT_TRUE(b.Panel("Lists/JingXuan Scroll Rect")->activeSelf());
    int asked = front.answered;
    ASSERT_TRUE(b.Search("尼亚"));
    ASSERT_TRUE(b.StepUntil([&] { return front.answered == asked + 1; }, 600));
    ASSERT_TRUE(b.StepUntil([&] { return !b.search->attractions.empty(); }, 600));
    b.Frames(1);
    // 尼泊尔, 尼日利亚 ... as the service has them; 尼亚加拉瀑布 once per category holding it.
    EXPECT_EQ(b.search->countryNum, (int(b.search->countries.size()) + 2) / 3);
    EXPECT_EQ(b.search->itemNum, (int(b.search->attractions.size()) + 1) / 2);
    EXPECT_FALSE(b.Panel("SearchScroll View/NoResult")->activeSelf());

    // A failed request and a broken answer: an empty result and a line in the log.
    for (const char* word : {"坏了吧", "乱码了"}) {
        ASSERT_TRUE(b.Clear());
        int before = front.answered;
        ASSERT_TRUE(b.Search(word));
        ASSERT_TRUE(b.StepUntil([&] { return front.answered == before + 1; }, 600))
            << testing::PrintToString(front.Words()) << b.tw->log().Joined();
        b.Frames(3);
        EXPECT_TRUE(b.Layout().empty()) << word;
        EXPECT_TRUE(b.search->attractions.empty() && b.search->countries.empty()) << word;
    }
    EXPECT_TRUE(b.tw->log().ContainsError("search: "));
    EXPECT_TRUE(b.tw->log().ContainsError(">>> 解析失败: data 为控"));

    // Two searches overlapping: the first answers last and is dropped. Its word finds nothing,
    // so its layout would show the no-result card.
    ASSERT_TRUE(b.Clear());
    ASSERT_TRUE(b.Search(front.heldWord));
    b.Frames(2);
    ASSERT_TRUE(b.tw->Tap(std::string(kPanel) + "/InputField"));
    engine::Input::FeedKey(engine::KeyCode::Backspace, true);
    b.Frames(1);
    engine::Input::FeedKey(engine::KeyCode::Backspace, false);
    ASSERT_TRUE(b.tw->Tap(std::string(kPanel) + "/SearchBtn"));
    ASSERT_TRUE(b.StepUntil([&] { return !b.search->countries.empty(); }, 600));
    b.Frames(1);
    const std::vector<std::string> second = b.Layout();
    int before = front.answered;
    front.release = true;
    ASSERT_TRUE(b.StepUntil([&] { return front.answered == before + 1; }, 600));
    // The server has answered; the answer reaches the view a few frames later, however fast
    // those frames run.
    ASSERT_TRUE(b.StepUntil([&] { return b.tw->log().Contains("came after a newer search"); }, 600))
        << b.tw->log().Joined();
    b.Frames(5);
    EXPECT_EQ(b.Layout(), second);
    EXPECT_EQ(b.search->countries[0].name, "埃及");
    EXPECT_FALSE(b.Panel("SearchScroll View/NoResult")->activeSelf());
    EXPECT_EQ(front.Words().back(), "埃及");
}

TEST(BrowserSelection, APressClosesThePopUpAndOnlyATapOnAPlaceOpensIt) {
    SearchScene b;
    b.Prepare("browser-selection");
    std::vector<SidebarRequest> handed;
    // First the request itself, recorded; the sidebar's own hand-over comes back at the end.
    const auto sidebar = ClickShowOrHide::onOpenSidebar;
    ASSERT_TRUE(sidebar) << "the pop-up is handed to the sidebar from the start";
    ClickShowOrHide::onOpenSidebar = [&](const SidebarRequest& r) { handed.push_back(r); };
    struct Unhook {
        std::function<void(const SidebarRequest&)> previous;
        ~Unhook() { ClickShowOrHide::onOpenSidebar = previous; }
    } unhook{sidebar};
    ASSERT_TRUE(b.Open());
    ClickShowOrHide* sel = ClickShowOrHide::Instance;
    ASSERT_NE(sel, nullptr);
    SceneObject* pop = b.Obj("Canvas/PopPanel");
    auto name = [&] { return b.Obj("Canvas/PopPanel/Name")->GetComponent<engine::Text>()->text(); };

    // A featured place from its list: the camera flies there, then its pop-up opens.
    ASSERT_TRUE(b.tw->Tap("Canvas/EarthPanel/ExplainBtn"));
    b.Frames(2);
    SceneObject* cell = UIContro::Instance->ListViewOf(0)->CellAt(0);
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(b.tw->Tap(Centre(cell)));
    ASSERT_TRUE(b.StepUntil([&] { return pop->activeSelf(); }, 600));
    EXPECT_EQ(name(), "长城");
    EXPECT_EQ(sel->listID, 0);
    EXPECT_FALSE(b.Obj("Canvas/PopPanel/3DTipBtn")->activeSelf()) << "长城 has no model";
    EXPECT_NE(b.Obj("Canvas/PopPanel/Image")->GetComponent<engine::UIImage>()->sprite(), nullptr);

    // Its marker now faces the camera. A press while the pop-up is open only closes it: the
    // release over the marker selects nothing.
    SceneObject* marker = UIContro::Instance->Earth->FindChild("Img/长城");
    const engine::Vector3 scale = marker->transform().localScale;
    ASSERT_TRUE(b.tw->TapWorld(marker->transform().position()));
    b.Frames(2);
    EXPECT_FALSE(pop->activeSelf());
    // With it closed, a tap on the marker bounces it and opens the pop-up again.
    ASSERT_TRUE(b.tw->TapWorld(marker->transform().position()));
    b.Frames(20);
    EXPECT_TRUE(pop->activeSelf());
    EXPECT_NE(marker->transform().localScale, scale) << "the marker bounces";
    // The close button ends the bounce where it began.
    ASSERT_TRUE(b.tw->Tap("Canvas/PopPanel/CloseBtn"));
    b.Frames(2);
    EXPECT_FALSE(pop->activeSelf());
    EXPECT_EQ(marker->transform().localScale, scale);

    // A drag across the marker turns the globe and selects nothing.
    engine::Vector3 at = engine::Camera::main()->WorldToScreenPoint(marker->transform().position());
    ASSERT_TRUE(b.tw->Drag({at.x - 60, at.y}, {at.x + 1, at.y}, 10));
    b.Frames(2);
    EXPECT_FALSE(pop->activeSelf());

    // A country from its list lights its shape and, after the flight, shows its name.
    ASSERT_TRUE(b.tw->Tap(std::string("Canvas/ExplainPanel/TitleScroll View/Viewport/Content/Tab1")));
    b.Frames(2);
    SceneObject* row = b.Panel("Lists/CountryScroll View/Viewport/Content")->GetChild(1);
    ASSERT_TRUE(b.tw->Tap(Centre(row->GetChild(0))));
    ASSERT_TRUE(b.StepUntil([&] { return pop->activeSelf(); }, 600));
    EXPECT_EQ(sel->listID, 1);
    EXPECT_EQ(name(), sel->countryData.at(sel->curSelModel).name);

    // Listening hands the country to the sidebar and clears the selection.
    ASSERT_TRUE(b.tw->Tap("Canvas/PopPanel/ListenBtn"));
    b.Frames(2);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].listID, 1);
    EXPECT_EQ(handed[0].curSelModel, sel->curSelModel);
    EXPECT_EQ(handed[0].title, sel->countryData.at(sel->curSelModel).name);
    EXPECT_FALSE(handed[0].description.empty());
    EXPECT_FALSE(pop->activeSelf()) << b.tw->log().Joined();
    EXPECT_FALSE(b.Obj(kPanel)->activeSelf()) << "the category panel makes way for the sidebar";

    // With the sidebar's own hand-over, the listen button opens the sidebar on the place: the
    // featured marker tapped on the globe again, then listened to.
    ClickShowOrHide::onOpenSidebar = sidebar;
    ASSERT_TRUE(b.tw->TapWorld(marker->transform().position()));
    ASSERT_TRUE(b.StepUntil([&] { return pop->activeSelf(); }, 120));
    ASSERT_TRUE(b.tw->Tap("Canvas/PopPanel/ListenBtn"));
    b.Frames(2);
    SidebarPanel_3D* side = SidebarPanel_3D::Instance();
    ASSERT_NE(side, nullptr);
    EXPECT_TRUE(side->gameObject()->activeInHierarchy());
    EXPECT_EQ(side->key, "长城");
}

TEST(BrowserSearch, APlaceFoundOpensItsPopUpAndTheSidebarStepsThroughTheFinds) {
    SearchScene b;
    b.Prepare("browser-search");
    globe_server::ServiceOptions options;
    options.streamingDir = engine::Paths::PackagedDataDir() / "streaming";
    options.audioDir = engine::Paths::PackagedDataDir() / "audioAndlrc";
    options.logRequests = false;
    globe_server::ContentService service(options);
    globe_test::LocalService svc;
    service.Mount(svc.server);
    svc.Start();
    ViewSettings::Current().categoryBase = svc.Base();
    ViewSettings::Current().audioBase = svc.Base() + "/audioAndlrc";
    ASSERT_TRUE(b.Open());
    ClickShowOrHide* sel = ClickShowOrHide::Instance;
    SceneObject* pop = b.Obj("Canvas/PopPanel");
    auto popName = [&] { return b.Obj("Canvas/PopPanel/Name")->GetComponent<engine::Text>()->text(); };
    ASSERT_TRUE(b.tw->Tap("Canvas/EarthPanel/ExplainBtn"));
    b.Frames(2);

    // Two countries and two places hold the word: 尼亚加拉瀑布 and 孟加拉虎.
    ASSERT_TRUE(b.Search("加拉"));
    ASSERT_TRUE(b.StepUntil([&] { return !b.search->attractions.empty(); }, 600)) << b.tw->log().Joined();
    b.Frames(1);
    const std::vector<EarthExplainListItem> found = b.search->attractions;
    ASSERT_EQ(found.size(), 2u);
    SceneObject* placeRow = b.search->ParentTran->gameObject()->GetChild(3);
    ASSERT_EQ(placeRow->childCount(), 2);

    // The second find, tapped: after the flight its pop-up shows it as a search result.
    ASSERT_TRUE(b.tw->Tap(Centre(placeRow->GetChild(1))));
    ASSERT_TRUE(b.StepUntil([&] { return pop->activeSelf(); }, 600)) << b.tw->log().Joined();
    EXPECT_EQ(popName(), found[1].name);
    EXPECT_EQ(sel->listID, 99);
    EXPECT_EQ(sel->index, 1);
    EXPECT_EQ(b.Obj("Canvas/PopPanel/Image")->GetComponent<engine::UIImage>()->sprite(),
              ResourceManager::Instance->GetCoverImg(StemOf(found[1].coverImg)));

    // Listening opens the sidebar on it; next and previous walk the finds and wrap, the marker
    // going along on the globe.
    ASSERT_TRUE(b.tw->Tap("Canvas/PopPanel/ListenBtn"));
    b.Frames(2);
    SidebarPanel_3D* side = SidebarPanel_3D::Instance();
    ASSERT_TRUE(side->gameObject()->activeInHierarchy());
    EXPECT_EQ(side->listID, 99);
    EXPECT_EQ(side->key, found[1].name);
    auto sideName = [&] { return b.Obj("Canvas/SidebarPanel_3D/NameTex")->GetComponent<engine::Text>()->text(); };
    struct Step {
        const char* button;
        size_t to;
    };
    for (Step step : {Step{"NextBtn", 0}, Step{"NextBtn", 1}, Step{"UpperBtn", 0}, Step{"UpperBtn", 1}}) {
        SCOPED_TRACE(std::string(step.button) + " to " + std::to_string(step.to));
        ASSERT_TRUE(b.tw->Tap(std::string("Canvas/SidebarPanel_3D/") + step.button));
        b.Frames(2);
        EXPECT_EQ(side->key, found[step.to].name);
        EXPECT_EQ(side->explainId, found[step.to].explainId);
        EXPECT_EQ(side->listID, 99);
        EXPECT_EQ(sideName(), found[step.to].name);
        SceneObject* marker = UIContro::Instance->sprite.get();
        ASSERT_NE(marker, nullptr);
        EXPECT_TRUE(marker->activeSelf());
        EXPECT_EQ(marker->name, found[step.to].name);
        EXPECT_EQ(marker->GetComponent<SpriteListID>()->ListID, 99);
        EXPECT_EQ(sel->index, int(step.to));
    }
    // The sidebar is the place's card now: the flight with it opens no pop-up over the globe.
    b.Frames(240);
    EXPECT_FALSE(pop->activeSelf());
}

TEST(BrowserSelection, APlaceOfEveryCategoryOpensItsPopUpFromItsCellAndFromTheGlobe) {
    SearchScene b;
    b.Prepare("browser-selection");
    ViewSettings::Current().audioBase = "file://" + (engine::Paths::PackagedDataDir() / "audioAndlrc").string();
    ASSERT_TRUE(b.Open());
    ClickShowOrHide* sel = ClickShowOrHide::Instance;
    UIContro* ui = UIContro::Instance;
    SceneObject* pop = b.Obj("Canvas/PopPanel");
    auto popName = [&] { return b.Obj("Canvas/PopPanel/Name")->GetComponent<engine::Text>()->text(); };
    auto tab = [](int i) { return "Canvas/ExplainPanel/TitleScroll View/Viewport/Content/Tab" + std::to_string(i); };
    ASSERT_TRUE(b.tw->Tap("Canvas/EarthPanel/ExplainBtn"));
    b.Frames(2);

    // The second place of each category list, tapped in its list: the flight ends in its own
    // pop-up with its cover. The monuments' places have models, but only a featured place opens
    // on its model: they too show their cover and no 3D button.
    int lists = 0;
    for (const BrowserList& l : UIContro::kLists) {
        const auto& items = ui->RootModelOf(l.id).content.EarthExplainList;
        if (l.id < 3 || items.size() < 2) continue;
        SCOPED_TRACE(l.scroll);
        ++lists;
        ASSERT_TRUE(b.tw->Tap(tab(l.tab)));
        b.Frames(2);
        SceneObject* cell = ui->ListViewOf(l.id)->CellAt(1);
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(b.tw->Tap(Centre(cell)));
        ASSERT_TRUE(b.StepUntil([&] { return pop->activeSelf(); }, 600));
        EXPECT_EQ(popName(), EarthExtention::ToOmitString(items[1].name, 10));
        EXPECT_EQ(sel->listID, l.id);
        EXPECT_EQ(sel->index, 1);
        EXPECT_FALSE(b.Obj("Canvas/PopPanel/3DTipBtn")->activeSelf());
        EXPECT_EQ(b.Obj("Canvas/PopPanel/Image")->GetComponent<engine::UIImage>()->sprite(),
                  ResourceManager::Instance->GetCoverImg(StemOf(items[1].coverImg)));
        ASSERT_TRUE(b.tw->Tap("Canvas/PopPanel/CloseBtn"));
        b.Frames(2);
        EXPECT_FALSE(pop->activeSelf());
    }
    EXPECT_EQ(lists, 9) << "every category but the empty revolutionary sites";

    // On the globe: an animal listened to, the sidebar stepped to the next one, whose marker
    // then tapped on the globe opens that animal's pop-up, and listening takes that animal.
    const auto& animals = ui->RootModelOf(4).content.EarthExplainList;
    ASSERT_TRUE(b.tw->Tap(tab(4)));
    b.Frames(2);
    ASSERT_TRUE(b.tw->Tap(Centre(ui->ListViewOf(4)->CellAt(0))));
    ASSERT_TRUE(b.StepUntil([&] { return pop->activeSelf(); }, 600));
    ASSERT_TRUE(b.tw->Tap("Canvas/PopPanel/ListenBtn"));
    b.Frames(2);
    SidebarPanel_3D* side = SidebarPanel_3D::Instance();
    ASSERT_EQ(side->key, animals[0].name);
    ASSERT_TRUE(b.tw->Tap("Canvas/SidebarPanel_3D/NextBtn"));
    b.Frames(240);  // the flight to the next animal
    EXPECT_FALSE(pop->activeSelf());
    SceneObject* marker = ui->sprite.get();
    ASSERT_EQ(marker->name, animals[1].name);
    // On its picture, which stands above the point it marks.
    const engine::Vector3 picture =
        marker->transform().TransformPoint(marker->GetComponent<engine::BoxCollider>()->center);
    ASSERT_TRUE(b.tw->TapWorld(picture));
    ASSERT_TRUE(b.StepUntil([&] { return pop->activeSelf(); }, 60));
    EXPECT_EQ(popName(), EarthExtention::ToOmitString(animals[1].name, 10));
    EXPECT_EQ(sel->listID, 4);
    EXPECT_EQ(sel->index, 1);
    ASSERT_TRUE(b.tw->Tap("Canvas/PopPanel/ListenBtn"));
    b.Frames(2);
    EXPECT_EQ(side->key, animals[1].name);
    EXPECT_EQ(b.Obj("Canvas/SidebarPanel_3D/NameTex")->GetComponent<engine::Text>()->text(), animals[1].name);
}
