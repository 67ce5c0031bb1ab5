// The packaged data as the content pipeline builds it, read the way the view reads it: keys
// through the catalog, documents through the content decoders, shapes through the model loader.
// A document that names a picture the atlases lack, a texture turned the wrong way or a shape
// mirrored by the loader shows here.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/AppComponents.h"
#include "app/assets/AssetKeys.h"
#include "app/content/ContentDecoder.h"
#include "app/globe/EarthLine.h"
#include "engine/assets/Assets.h"
#include "engine/core/SceneObject.h"
#include "engine/json/Json.h"
#include "engine/render/Model.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/testing/TestWorld.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Root of the built data; the catalog, atlases, textures, outlines and streaming folders are read
// below it.
const fs::path kData = GLOBE_TEST_DATA_DIR;

// The file name of a picture path without folder and extension: the sprite name it stands for.
std::string Base(const Entities::Text& path) {
    // FrameAtlas turns a picture path into an atlas key, and substr(2) takes the two-character
    // prefix of that key off again. Going through it keeps the test on the same path-to-name rule
    // as the atlas keys. A missing path is passed on as empty text.
    return AssetKeys::FrameAtlas(path.value_or("")).substr(2);
}

// Binary mode keeps line ends as they are, so two files compare byte for byte. A file that cannot
// be opened reads as an empty string, so callers must check that it exists.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Pixel of an equirectangular texture at a longitude and latitude: u = (lng + 180) / 360,
// v = (lat + 90) / 180, rows counted from the bottom as the decoder stores them.
Color32 At(const Texture& t, float lng, float lat) {
    // At 2048 by 1024, longitude 22 gives 202 / 360 * 2048 = 1149 and latitude 0 gives row 512.
    // Longitude 180 would give column 2048, one past the end, and min brings it back to 2047.
    // Nothing guards the lower side, so longitudes below -180 and latitudes below -90 must not be
    // passed.
    int x = std::min(t.width() - 1, int((lng + 180.0f) / 360.0f * float(t.width())));
    int y = std::min(t.height() - 1, int((lat + 90.0f) / 180.0f * float(t.height())));
    return t.GetPixel(x, y);
}

// Degrees, longitude before latitude as At takes them, with west and south negative. The name is
// used in failure messages, and in one test also as the key to load.
struct Place {
    const char* name;
    float lng, lat;
};
const Place kLand[] = {{"Congo basin", 22, 0}, {"Central Asia", 80, 45}, {"Sahara", 10, 23},
                       {"Amazon", -60, -5},    {"Australia", 134, -25},  {"Great Plains", -100, 45}};
const Place kSea[] = {
    {"mid Pacific", -150, 0}, {"mid Atlantic", -30, 10}, {"Indian Ocean", 80, -20}, {"South Atlantic", -20, -30}};

// Opens the packaged catalog before a test and keeps what the test loads alive until its end. The
// log is part of the verdict: a load that returns an object but logs an error on the way still
// fails the test in TearDown.
class PackagedData : public ::testing::Test {
protected:
    void SetUp() override {
        // Route templates carry the view's own components.
        RegisterAppComponents();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // catalog that did not open.
        ASSERT_TRUE(Assets::Initialize(kData / "catalog" / "catalog.json"));
    }
    void TearDown() override {
        // A picture that does not decode or a sprite a template cannot find logs an error.
        for (const LogRecord& r : tw.log().Records()) EXPECT_NE(r.level, LogLevel::Error) << r.text;
        for (auto& h : _held) h.Release();
    }

    // Loads a key and keeps it loaded until the test ends (atlases stay registered by name).
    template <class T>
    std::shared_ptr<T> Load(const std::string& key) {
        // Blocks until the load is done. A failed load is reported here with its key but does not
        // end the test, and null is returned, so a caller that dereferences the result has to
        // check it first.
        auto h = Assets::LoadAsync<T>(key);
        auto result = h.WaitForCompletion();
        EXPECT_NE(result, nullptr) << key << ": " << h.Error();
        // The handle is stored without its type so that textures, atlases, texts and templates fit
        // in one list.
        _held.push_back(h.template As<void>());
        return result;
    }
    // A failed load gives empty text after Load has reported it, so callers can pass the result
    // straight to a decoder.
    std::string Text(const std::string& key) {
        auto t = Load<TextAsset>(key);
        return t ? t->text : std::string();
    }

    void ExpectSprite(const std::shared_ptr<SpriteAtlas>& atlas, const std::string& name, const std::string& who) {
        // A fatal assertion in a helper leaves the helper and not the test, so the calling loops
        // go on and report the remaining pictures too.
        ASSERT_NE(atlas, nullptr);
        EXPECT_NE(atlas->GetSprite(name), nullptr) << atlas->name << " lacks \"" << name << "\" (" << who << ")";
    }
    // "1" ... "N", N of at least 2, nothing else.
    void ExpectFrames(const std::string& key) {
        auto frames = Load<SpriteAtlas>(key);
        ASSERT_NE(frames, nullptr) << key;
        // The count and the names together rule out gaps and extras: three sprites must be called
        // 1, 2 and 3, so an atlas with 1, 2 and 4 fails at frame 3.
        EXPECT_GE(frames->spriteCount(), 2) << key;
        for (int i = 1; i <= frames->spriteCount(); ++i)
            EXPECT_NE(frames->GetSprite(std::to_string(i)), nullptr) << key << " lacks frame " << i;
    }

    // Declared before _held, so it is destroyed after the handles. Its log is what TearDown reads.
    TestWorld tw;

private:
    std::vector<Handle<void>> _held;
};

// The list of keys is drawn from the documents themselves, so a new animated item or open route is
// checked without touching this test.
TEST_F(PackagedData, EveryKeyOfTheLoadingPipelineIsLocalWithItsKind) {
    auto kn = GetKNConfig(Text(AssetKeys::getExploreContent_KN));
    auto sc = GetSCConfig(Text(AssetKeys::getExploreContent_SC));
    auto lines = GetLineConfig(Text(AssetKeys::getExploreContent_Line));
    ASSERT_TRUE(kn.Ok() && sc.Ok() && lines.Ok()) << kn.Error() << sc.Error() << lines.Error();

    // Pairs of a key and the type the catalog must give for it. The fixed keys come first, and
    // those that depend on the documents are added below.
    std::vector<std::pair<std::string, std::string>> keys = {
        {AssetKeys::EarthMainTex, "texture"},     {AssetKeys::EarthSecondTex, "texture"},
        {AssetKeys::EarthMaskMap, "texture"},     {AssetKeys::EarthNight, "texture"},
        {AssetKeys::saCountry, "spriteatlas"},    {AssetKeys::saCommon, "spriteatlas"},
        {AssetKeys::saEarthCommon, "spriteatlas"}};
    // Pointers avoid copying the two documents, which live in kn and sc for the whole test.
    // value_or turns a missing list into an empty one, and the loop keeps that temporary alive
    // while it runs. An animated item has an atlas of its own, keyed by its picture's file name.
    for (const Entities::Root* root : {&kn.Value(), &sc.Value()})
        for (const auto& category : root->content.value_or(std::vector<Entities::Content>{}))
            for (const auto& item : category.allData.value_or(std::vector<Entities::AllData>{}))
                if (item.isDynamicDiagram)
                    keys.emplace_back(AssetKeys::FrameAtlas(item.earthShowImg.value_or("")), "spriteatlas");
    keys.emplace_back(AssetKeys::saLine, "spriteatlas");
    int routes = 0;
    for (const auto& route : lines->content.value_or(std::vector<Entities::Line::Content>{}))
        if (route.state == 1) {
            keys.emplace_back(AssetKeys::Line(route.id), "template");
            ++routes;
        }
    keys.emplace_back(AssetKeys::sa3D, "spriteatlas");
    // Without this, a document with no such route would pass with no template checked.
    EXPECT_GT(routes, 0);

    const Catalog& catalog = Assets::CurrentCatalog();
    for (const auto& [key, kind] : keys) {
        const CatalogKey* k = catalog.FindKey(key);
        // Stops at an unknown key, because the next lines read its type and follow it to its
        // bundle.
        ASSERT_NE(k, nullptr) << key;
        EXPECT_EQ(k->type, kind) << key;
        EXPECT_FALSE(catalog.FindBundle(k->bundle)->remote) << key << " must load offline";
    }
}

TEST_F(PackagedData, EveryPictureTheDocumentsNameIsInItsAtlas) {
    auto kn = GetKNConfig(Text(AssetKeys::getExploreContent_KN));
    auto sc = GetSCConfig(Text(AssetKeys::getExploreContent_SC));
    auto moon = GetMoonConfig(Text(AssetKeys::getExploreContent_MOON));
    auto lines = GetLineConfig(Text(AssetKeys::getExploreContent_Line));
    auto list3d = Get3DConfig(Text(AssetKeys::get3DList));
    ASSERT_TRUE(kn.Ok() && sc.Ok() && moon.Ok() && lines.Ok() && list3d.Ok());

    auto saCountry = Load<SpriteAtlas>(AssetKeys::saCountry);
    auto saCommon = Load<SpriteAtlas>(AssetKeys::saCommon);
    auto saEarthCommon = Load<SpriteAtlas>(AssetKeys::saEarthCommon);
    auto saLine = Load<SpriteAtlas>(AssetKeys::saLine);
    auto sa3D = Load<SpriteAtlas>(AssetKeys::sa3D);
    // This atlas is read from its file and not through a catalog key, so it is held by this
    // variable and not by the fixture.
    auto saUI = SpriteAtlas::Load((kData / "atlases" / "saUI.json").string());
    ASSERT_NE(saUI, nullptr);

    // Counts of what the loops really looked at; they are checked afterwards, since empty
    // documents would otherwise pass without a single comparison.
    int countries = 0, stills = 0, animated = 0;
    for (const Entities::Root* root : {&kn.Value(), &sc.Value()}) {
        for (const auto& category : root->content.value_or(std::vector<Entities::Content>{})) {
            ExpectSprite(saUI, Base(category.icon), "category " + category.categoryName.value_or(""));
            for (const auto& group : category.allCountryData.value_or(std::vector<Entities::AllCountryData>{}))
                for (const auto& c : group.countryList.value_or(std::vector<Entities::CountryList>{})) {
                    ExpectSprite(saCountry, Base(c.coverImg), c.name.value_or(""));
                    ++countries;
                }
            for (const auto& item : category.allData.value_or(std::vector<Entities::AllData>{})) {
                const std::string who = item.name.value_or("");
                ExpectSprite(saCommon, Base(item.coverImg), who);
                // The same field is used in two ways: for an animated item it names a whole atlas
                // of numbered frames, for a still one it names a single sprite in the shared
                // atlas.
                if (item.isDynamicDiagram) {
                    ExpectFrames(AssetKeys::FrameAtlas(item.earthShowImg.value_or("")));
                    ++animated;
                } else {
                    ExpectSprite(saEarthCommon, Base(item.earthShowImg), who);
                    ++stills;
                }
                // An item with a model needs two things: its preview picture in the atlas and a
                // model that loads under its key.
                if (item.isModel) {
                    ExpectSprite(sa3D, Base(item.modelImgUrl), who);
                    EXPECT_NE(Load<SceneObject>(item.modelUrl.value_or("")), nullptr) << who;
                }
            }
        }
    }
    EXPECT_GT(countries, 0);
    EXPECT_GT(stills, 0);
    EXPECT_GT(animated, 0);
    ExpectSprite(saCommon, Base(moon->coverImg), "Moon");
    ExpectSprite(saEarthCommon, Base(moon->earthShowImg), "Moon");
    // Unlike the key test, this goes through the routes whatever their state, so the pictures of a
    // route that is not in state 1 must be packed as well.
    for (const auto& route : lines->content.value_or(std::vector<Entities::Line::Content>{})) {
        ExpectSprite(saLine, Base(route.lineIcon), route.lineName.value_or(""));
        ExpectSprite(saLine, Base(route.detailImg), route.lineName.value_or(""));
        for (const auto& stop : route.allData.value_or(std::vector<Entities::Line::AllData>{})) {
            ExpectSprite(saLine, Base(stop.earthShowImg), stop.name.value_or(""));
            ExpectSprite(saLine, Base(stop.detailImg), stop.name.value_or(""));
        }
    }
    for (const auto& entry : list3d->content.value_or(std::vector<Entities::_3D::Content>{})) {
        // Here modelUrl serves twice, as the sprite's name and as the key of the model. It is
        // already a plain name, so it does not go through Base.
        ExpectSprite(sa3D, entry.modelUrl.value_or(""), entry.name.value_or(""));
        EXPECT_NE(Load<SceneObject>(entry.modelUrl.value_or("")), nullptr) << entry.name.value_or("");
    }

    // saCommon's pictures are packed smaller than drawn; their size in world units is kept.
    for (const auto& s : saCommon->sprites()) EXPECT_NEAR(s->size().x, 2.56f, 0.02f) << s->name;
}

TEST_F(PackagedData, GlobeTexturesAreEquirectangularWithTheLandMaskOnLand) {
    std::shared_ptr<Texture> tex[4] = {Load<Texture>(AssetKeys::EarthMainTex), Load<Texture>(AssetKeys::EarthSecondTex),
                                       Load<Texture>(AssetKeys::EarthMaskMap), Load<Texture>(AssetKeys::EarthNight)};
    for (auto& t : tex) {
        // Checked before the references below are bound, which would otherwise dereference null.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width(), 2048) << t->name;
        EXPECT_EQ(t->height(), 1024) << t->name;
    }
    const Texture &day = *tex[0], &second = *tex[1], &mask = *tex[2], &night = *tex[3];
    for (const Place& p : kLand) {
        // Red alone is read from the mask: above 200 counts as land and, in the sea loop, below 50
        // as sea. A mask that is shifted, flipped or inverted fails at several of the places.
        EXPECT_GT(At(mask, p.lng, p.lat).r, 200) << p.name << " must be land";
        Color32 c = At(day, p.lng, p.lat);
        // Blue may exceed red by at most 19, so with red 100 a blue of 119 passes and 120 fails.
        // The channels are widened to int before the sum.
        EXPECT_LT(int(c.b), int(c.r) + 20) << p.name << ": the day surface is not blue on land";
    }
    for (const Place& p : kSea) {
        EXPECT_LT(At(mask, p.lng, p.lat).r, 50) << p.name << " must be sea";
        for (const Texture* t : {&day, &second}) {
            Color32 c = At(*t, p.lng, p.lat);
            // Open water must be clearly blue in both day textures: with red 20, blue has to be at
            // least 61.
            EXPECT_GT(int(c.b), int(c.r) + 40) << p.name << " in " << t->name;
        }
        EXPECT_LT(At(night, p.lng, p.lat).r, 10) << p.name << " is dark at night";
    }
    // City lights where the big cities are.
    for (const Place& city : {Place{"Tokyo", 139.7f, 35.7f}, Place{"Paris", 2.35f, 48.85f}}) {
        int brightest = 0;
        // A pixel covers 360 / 2048, about 0.176 degrees, so steps of 0.17 skip none. Each axis
        // takes five offsets (-0.4, -0.23, -0.06, 0.11, 0.28), which makes 25 samples, and the
        // brightest counts because a city's light need not fall on its exact coordinates.
        for (float dlng = -0.4f; dlng <= 0.4f; dlng += 0.17f)
            for (float dlat = -0.4f; dlat <= 0.4f; dlat += 0.17f)
                brightest = std::max(brightest, int(At(night, city.lng + dlng, city.lat + dlat).r));
        EXPECT_GT(brightest, 128) << city.name;
    }
}

TEST_F(PackagedData, TheSceneOwnPicturesArePackagedFiles) {
    // These pictures are opened by file name and not through the catalog, so a missing or
    // undecodable file shows here and not in the key test.
    for (const char* file : {"skybox.jpg", "moon.jpg"}) {
        Image image;
        std::string error;
        ASSERT_TRUE(Image::Load((kData / "textures" / file).string(), image, error)) << file << ": " << error;
        EXPECT_EQ(image.width, 2048) << file;
        EXPECT_EQ(image.height, 1024) << file;
    }
    auto globe = SpriteAtlas::Load((kData / "atlases" / "saGlobe.json").string());
    ASSERT_NE(globe, nullptr);
    for (const char* name : {"树松2", "定位点"}) {
        auto sprite = globe->GetSprite(name);
        ASSERT_NE(sprite, nullptr) << name;
        EXPECT_EQ(sprite->pivot.y, 0.0f) << name << " stands on its point";
    }
}

TEST_F(PackagedData, CountryTexturesAndShapesForEveryCountry) {
    auto kn = GetKNConfig(Text(AssetKeys::getExploreContent_KN));
    ASSERT_TRUE(kn.Ok() && !kn->content->empty());
    // A set, so a country that is listed in more than one group is loaded and checked once.
    std::set<std::string> keys;
    // Countries are taken from the first category alone; the assertion above makes sure there is
    // one.
    for (const auto& group : kn->content->front().allCountryData.value_or(std::vector<Entities::AllCountryData>{}))
        for (const auto& c : group.countryList.value_or(std::vector<Entities::CountryList>{}))
            keys.insert(c.modelUrl.value_or(""));
    ASSERT_FALSE(keys.empty());
    for (const std::string& key : keys) {
        auto t = Load<Texture>(key);
        ASSERT_NE(t, nullptr) << key;
        EXPECT_EQ(t->width(), 2048) << key;
        EXPECT_EQ(t->height(), 1024) << key;
        EXPECT_EQ(At(*t, -150, 0).a, 0) << key << " is clear over the Pacific";
        // The overlay and the shape of a country are tied by name alone: the texture's key plus
        // .glb must be a file in the outlines folder.
        EXPECT_TRUE(fs::exists(kData / "outlines" / (key + ".glb"))) << key;
    }
    // The overlays lie where the countries are, in the same mapping as the globe.
    const Place inside[] = {
        {"zhongguo", 103, 35}, {"eluosi", 90, 62}, {"baxi", -50, -10}, {"aodaliya", 134, -25}, {"meiguo", -100, 40}};
    // The place's name is the texture key here. The point must be well covered by the overlay: one
    // turned upside down would show at Australia's point what lies at 25 degrees north, which is
    // open sea.
    for (const Place& p : inside) {
        auto t = Load<Texture>(p.name);
        ASSERT_NE(t, nullptr) << p.name;
        EXPECT_GT(At(*t, p.lng, p.lat).a, 100) << p.name;
    }
}

// The shapes go through the engine's glTF loader, which mirrors Z: after it the vertices must be
// the globe-frame points again (China in the east, at radius 10.02), wound outwards.
TEST_F(PackagedData, CountryShapesLoadIntoTheGlobeFrame) {
    int shapes = 0;
    // Goes by the files in the folder and not by the country list, so a shape that no document
    // names is checked too.
    for (const auto& entry : fs::directory_iterator(kData / "outlines")) {
        auto model = ModelAsset::Load(entry.path().string());
        ASSERT_NE(model, nullptr) << entry.path();
        ASSERT_EQ(model->meshes.size(), 1u) << entry.path();
        const Mesh& mesh = *model->meshes[0];
        ASSERT_FALSE(mesh.vertices.empty());
        // The sum is not divided by the vertex count, because just its direction is used below.
        Vector3 sum;
        for (const Vector3& v : mesh.vertices) {
            ASSERT_NEAR(v.magnitude(), 10.02f, 0.01f) << entry.path();
            sum += v;
        }
        int inward = 0;
        // The bound i + 2 keeps a leftover index or two at the end from being read as a triangle.
        for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
            const Vector3 &a = mesh.vertices[mesh.indices[i]], &b = mesh.vertices[mesh.indices[i + 1]],
                          &c = mesh.vertices[mesh.indices[i + 2]];
            // The cross product is the triangle's normal, and a + b + c points away from the
            // globe's centre at the origin, so a negative product means the face looks inwards.
            // Corners (1,0,0), (0,1,0), (0,0,1) give the normal (1,1,1) and 3; with b and c
            // swapped the result is -3.
            if (Vector3::Dot(Vector3::Cross(b - a, c - a), a + b + c) < 0) ++inward;
        }
        EXPECT_EQ(inward, 0) << entry.path() << ": triangles wound towards the centre";
        if (entry.path().stem() == "zhongguo") {
            // In the globe frame longitude 0 lies on +x, 90 east on +z, and north is +y. If the Z
            // mirroring were missing, the sign of z would flip and China would come out near -105
            // instead of 105.
            float lng = std::atan2(sum.z, sum.x) * Mathf::Rad2Deg;
            float lat = std::asin(sum.y / sum.magnitude()) * Mathf::Rad2Deg;
            // The tolerances are wide, 93 to 117 and 27 to 43 degrees, because the mean of the
            // outline's vertices leans towards stretches with many points. They still catch a
            // mirrored or turned shape.
            EXPECT_NEAR(lng, 105, 12);
            EXPECT_NEAR(lat, 35, 8);
        }
        ++shapes;
    }
    // Guards against an outlines folder that is nearly empty, where the loop would have little to
    // check.
    EXPECT_GT(shapes, 60);
}

TEST_F(PackagedData, RouteTemplatesCarryTheirAnimation) {
    auto lines = GetLineConfig(Text(AssetKeys::getExploreContent_Line));
    ASSERT_TRUE(lines.Ok());
    Load<SpriteAtlas>(AssetKeys::saLine);  // the stop icons name its sprites
    for (const auto& route : lines->content.value_or(std::vector<Entities::Line::Content>{})) {
        if (route.state != 1) continue;
        auto tree = Load<SceneObject>(AssetKeys::Line(route.id));
        ASSERT_NE(tree, nullptr) << route.id;
        SceneObject* explain = tree->FindChild("explain");
        ASSERT_NE(explain, nullptr);
        const auto stops = route.allData.value_or(std::vector<Entities::Line::AllData>{});
        // Stops are matched by position, child i with entry i of the document, so the counts must
        // agree before the loop indexes the children.
        ASSERT_EQ(explain->childCount(), int(stops.size())) << route.id;
        for (size_t i = 0; i < stops.size(); ++i) {
            SceneObject* stop = explain->GetChild(int(i));
            EXPECT_EQ(stop->name, std::to_string(stops[i].id));
            // FindChild is tested before its result is used, so a stop without this child ends in
            // a failure that names it and not in a crash.
            auto* icon =
                stop->FindChild("HuanYou") ? stop->FindChild("HuanYou")->GetComponent<SpriteRenderer>() : nullptr;
            ASSERT_NE(icon, nullptr) << stop->name;
            // The renderer can be there while its sprite is null, which is the case when the
            // template names a picture that was not found.
            EXPECT_NE(icon->sprite, nullptr) << stop->name;
            EXPECT_NE(stop->FindChild("Text (LBL)"), nullptr) << stop->name;
        }
        // The route's animation reads everything from its EarthLine: the polylines, the camera
        // stops and the labels' vertex indexes.
        auto* line = tree->GetComponent<EarthLine>();
        ASSERT_NE(line, nullptr) << route.id;
        EXPECT_EQ(line->id, route.id);
        EXPECT_FALSE(line->movePos.empty());
        ASSERT_FALSE(line->_aniLines.empty());
        ASSERT_TRUE(line->_aniParent && line->_aniLineTemplate);
        EXPECT_NE(line->_aniLineTemplate->GetComponent<LineRenderer>(), nullptr);
        // The first polyline is kept because the labels' indexes are checked against its vertices
        // further down.
        LineRenderer* first = nullptr;
        for (const auto& l : line->_aniLines) {
            auto* lr = l ? l->GetComponent<LineRenderer>() : nullptr;
            ASSERT_NE(lr, nullptr);
            EXPECT_GE(lr->positionCount(), 2);
            // The positions must be relative to the line's own object, so that the line follows
            // when the template is placed or turned.
            EXPECT_FALSE(lr->useWorldSpace);
            if (!first) first = lr;
        }
        SceneObject* points = tree->FindChild("Points");
        ASSERT_NE(points, nullptr);
        // Starts at -1 so that a first label at vertex 0 is accepted.
        int last = -1;
        for (int i = 0; i < points->childCount(); ++i) {
            auto* p = points->GetChild(i)->GetComponent<EarthLinePoint>();
            ASSERT_NE(p, nullptr) << points->GetChild(i)->name;
            // Indexes must rise strictly and stay below the vertex count: with five vertices 0, 2,
            // 4 passes, while 2, 2 and a final 5 both fail. Reordering the children under Points
            // therefore breaks this check.
            EXPECT_GT(p->Index, last) << "labels light in child order";
            EXPECT_LT(p->Index, first->positionCount());
            last = p->Index;
        }

        auto earth = Load<Texture>(AssetKeys::LineEarth(route.id));
        auto overlay = Load<Texture>(AssetKeys::LineOverlay(route.id));
        ASSERT_TRUE(earth && overlay);
        // Two to one is the shape of an equirectangular map; the size itself is left open here,
        // and the overlay just has to load.
        EXPECT_EQ(earth->width(), 2 * earth->height());
    }
}

// Compares files on disk directly, so it uses neither the fixture nor the catalog.
TEST(PackagedFiles, CategoryFilesAreTheAuthoredOnes) {
    const fs::path authored = fs::path(GLOBE_TEST_SOURCE_DIR) / "content" / "streaming";
    std::vector<std::string> names = {"getAll3DExploreList.json"};
    // Numbers 0 to 12 give 13 files, 14 with the list above. The spelling of the name is that of
    // the files and has to stay as it is.
    for (int n = 0; n <= 12; ++n) names.push_back("getExploreContentByCategoey_" + std::to_string(n) + ".json");
    for (const std::string& name : names) {
        // Has to come before the comparison, because ReadFile returns empty text for a missing
        // file and two missing files would count as equal.
        ASSERT_TRUE(fs::exists(kData / "streaming" / name)) << name;
        EXPECT_EQ(ReadFile(kData / "streaming" / name), ReadFile(authored / name)) << name;
    }
}

}  // namespace
