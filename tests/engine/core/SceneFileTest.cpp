/*
 * Writes small scene and template files to disk, loads them through a test world and compares the
 * resulting objects with the text. Two components declared here and registered by macro receive
 * the values: one takes plain data, the other references to objects, components and templates. The
 * fixture writes the files before it creates the world and destroys the world before it deletes
 * them. Further cases feed in broken files, each of which must give one error and leave the loaded
 * scene alone, and check when a scene switch takes effect.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/SceneLoader.h"
#include "engine/scene/SceneManager.h"
#include "engine/testing/TestWorld.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
// One field for each kind of plain value a file can give: string, colour, number, flag, vector,
// sprite and asset key. The defaults differ from what Good.json sets, so a field that was skipped
// shows up.
struct Label : Behaviour {
    std::string text;
    Color color = Color::white();
    float size = 0;
    bool bold = false;
    Vector3 offset;
    SpriteRef sprite;
    AssetRef asset;
};

// The reference kinds: an object, a component on another object, a transform, a template and a
// list. awakeCount is not registered below and so is no key for scene files.
struct Panel : Behaviour {
    Ref<SceneObject> bg;
    Ref<Label> title;
    Ref<Transform> self;
    TemplateRef item;
    std::vector<Ref<SceneObject>> rows;
    int awakeCount = 0;
    void Awake() override { ++awakeCount; }
};

// The field names given here are the keys in the JSON. A key that is not listed, such as "txt" in
// the UnknownField case, makes the load fail.
GLOBE_COMPONENT(Label, FIELD(text), FIELD(color), FIELD(size), FIELD(bold), FIELD(offset), FIELD(sprite), FIELD(asset));
GLOBE_COMPONENT(Panel, FIELD(bg), FIELD(title), FIELD(self), FIELD(item), FIELD(rows));

struct SceneFileTest : ::testing::Test {
    // One folder per test: CTest runs the cases of this file in parallel processes.
    fs::path dir;
    // Held by pointer so that it can be created after the files are written and dropped before
    // they are removed.
    std::unique_ptr<TestWorld> tw;

    void SetUp() override {
        dir = fs::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" /
              (std::string("scenefiles-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that never reached TearDown may have left behind.
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "templates");
        // The file's base name is what "@template:lineItem" and the "template" key refer to.
        Write("templates/lineItem.json", R"({
          "object": { "name": "lineItem", "components": [ { "type": "Label", "text": "row" } ],
                      "children": [ { "name": "icon" } ] } })");
        // References starting with "@/" are looked up from the top of the scene, those with "@./"
        // from the object that holds the component, and "@." is that object itself. Panel is
        // listed before the children it points to, so references have to work forwards in the
        // file. "scale" is a single number here, where "position" is a list of three.
        Write("scenes/Good.json", R"(// a comment
        {
          "objects": [
            { "name": "Canvas", "children": [
              { "name": "panelList", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": 2,
                "components": [ { "type": "Panel", "bg": "@/Canvas/panelList/bg", "title": "@./title",
                                  "self": "@.", "item": "@template:lineItem",
                                  "rows": ["@./bg", "@/Canvas"] } ],
                "children": [
                  { "name": "bg", "active": false },
                  { "name": "title", "components": [ { "type": "Label", "text": "国家 <color=#BFBFBF>60</color>",
                      "color": "#FF8000", "size": 36, "bold": true, "offset": [0, 1.5, 0],
                      "sprite": "@sprite:saUI/开@2x", "asset": "@asset:saCountry" } ] },
                  { "name": "first", "template": "lineItem" }
                ] }
            ] }
          ]
        })");
        tw = std::make_unique<TestWorld>(dir.string());
    }
    void TearDown() override {
        tw.reset();
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk when Write
    // returns. An existing file is overwritten, the folder must exist, and a failed write is not
    // reported.
    void Write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
};
}  // namespace

TEST_F(SceneFileTest, LoadsObjectsFieldsReferencesAndTemplates) {
    ASSERT_TRUE(tw->LoadScene("Good")) << tw->log().Joined();
    SceneObject* panelObj = SceneObject::Find("/Canvas/panelList");
    ASSERT_NE(panelObj, nullptr);
    auto* panel = panelObj->GetComponent<Panel>();
    ASSERT_NE(panel, nullptr);
    // Awake ran exactly once as part of loading, without a Step.
    EXPECT_EQ(panel->awakeCount, 1);
    // bg is inactive in the file, yet both the reference and FindChild reach it.
    EXPECT_EQ(panel->bg.get(), panelObj->FindChild("bg"));
    EXPECT_FALSE(panel->bg->activeSelf());
    ASSERT_TRUE(panel->title);
    EXPECT_EQ(panel->title->text, "国家 <color=#BFBFBF>60</color>");
    // The green part of #FF8000 is hexadecimal 80, which is 128 of 255.
    EXPECT_FLOAT_EQ(panel->title->color.g, 128.0f / 255.0f);
    EXPECT_EQ(panel->title->size, 36);
    EXPECT_TRUE(panel->title->bold);
    EXPECT_FLOAT_EQ(panel->title->offset.y, 1.5f);
    // The text after "@sprite:" is split at the slash into atlas and name. The second @ belongs to
    // the name and must survive.
    EXPECT_EQ(panel->title->sprite.atlas, "saUI");
    EXPECT_EQ(panel->title->sprite.name, "开@2x");
    EXPECT_EQ(panel->title->asset.key, "saCountry");
    EXPECT_EQ(panel->self.get(), &panelObj->transform());
    ASSERT_EQ(panel->rows.size(), 2u);
    EXPECT_EQ(panel->rows[1].get(), SceneObject::Find("Canvas"));
    EXPECT_FLOAT_EQ(panelObj->transform().localScale.x, 2);
    EXPECT_NEAR(panelObj->transform().localEulerAngles().y, 90, 1e-3);

    // A template placed in the scene, and the same template instantiated at run time.
    SceneObject* first = panelObj->FindChild("first");
    // Found as "first": the name in the scene file wins over the template's own name, lineItem.
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->FindChild("icon"), nullptr);
    ASSERT_TRUE(panel->item);
    SceneObject* row = Instantiate(*panel->item.get(), panelObj);
    // An instance made at run time keeps the template's name, with nothing added to it.
    EXPECT_EQ(row->name, "lineItem");
    EXPECT_EQ(row->GetComponent<Label>()->text, "row");
    // bg, title and first from the file, plus the row just created under the same parent.
    EXPECT_EQ(panelObj->childCount(), 4);
}

TEST_F(SceneFileTest, BadFilesAreReportedAndTheCurrentSceneStays) {
    // A good scene has to be current first, or there would be nothing to keep when the bad files
    // fail.
    ASSERT_TRUE(tw->LoadScene("Good"));
    // The name serves both as file name and as the scene to load. mustMention lists the pieces the
    // error line has to contain, such as the file, the object's path and the field, so that a
    // reader can find the mistake.
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> mustMention;
    };
    const Case cases[] = {
        {"Syntax", R"({ "objects": [ { "name": "a", } ] )", {"Syntax.json", "line 1"}},
        {"UnknownComponent",
         R"({ "objects": [ { "name": "a", "children": [ { "name": "b",
            "components": [ { "type": "Nope" } ] } ] } ] })",
         {"UnknownComponent.json", "/a/b", "Nope"}},
        {"UnknownField",
         R"({ "objects": [ { "name": "a", "components": [ { "type": "Label", "txt": "x" } ] } ] })",
         {"UnknownField.json", "/a", "Label.txt"}},
        {"MissingPath",
         R"({ "objects": [ { "name": "a", "components": [ { "type": "Panel", "bg": "@/a/none" } ] } ] })",
         {"MissingPath.json", "/a", "Panel.bg", "@/a/none"}},
        {"WrongType",
         R"({ "objects": [ { "name": "a", "components": [ { "type": "Label", "size": "big" } ] } ] })",
         {"WrongType.json", "Label.size", "number"}},
        {"WrongComponent",
         R"({ "objects": [ { "name": "a", "children": [ { "name": "t" } ],
            "components": [ { "type": "Panel", "title": "@./t" } ] } ] })",
         {"WrongComponent.json", "Panel.title", "/a/t"}},
        {"MissingTemplate",
         R"({ "objects": [ { "name": "a", "components": [ { "type": "Panel", "item": "@template:gone" } ] } ] })",
         {"MissingTemplate.json", "Panel.item", "gone"}},
    };
    for (const Case& c : cases) {
        Write(std::string("scenes/") + c.name + ".json", c.text);
        // The world is shared by the cases, so the log is emptied to count the records of this
        // load alone.
        tw->log().Clear();
        EXPECT_FALSE(tw->LoadScene(c.name)) << c.name;
        // An assert, because the next line reads the first record. If it fails, the remaining
        // cases are not run.
        ASSERT_EQ(tw->log().Records().size(), 1u) << c.name;
        const std::string& line = tw->log().Records()[0].text;
        EXPECT_EQ(tw->log().Records()[0].level, LogLevel::Error);
        for (auto& m : c.mustMention) EXPECT_NE(line.find(m), std::string::npos) << c.name << ": " << line;
        EXPECT_NE(SceneObject::Find("/Canvas/panelList"), nullptr) << c.name << ": the current scene must stay";
        EXPECT_EQ(SceneManager::GetActiveSceneName(), "Good");
    }
}

TEST_F(SceneFileTest, SceneSwitchHappensAtTheEndOfTheFrame) {
    ASSERT_TRUE(tw->LoadScene("Good"));
    Write("scenes/Other.json", R"({ "objects": [ { "name": "other" } ] })");
    // A Ref can be tested after its object is destroyed and is then false; a plain pointer would
    // dangle.
    Ref<SceneObject> canvas = SceneObject::Find("Canvas");
    // Only asks for the switch: canvas is still alive on the next line, and the Step carries it
    // out. tw->LoadScene above, by contrast, has its result ready on return.
    SceneManager::LoadScene("Other");
    EXPECT_TRUE(canvas);
    tw->Step();
    EXPECT_FALSE(canvas) << "single mode: the old scene's objects are gone";
    EXPECT_NE(SceneObject::Find("other"), nullptr);
    EXPECT_EQ(SceneManager::GetActiveSceneName(), "Other");
}
