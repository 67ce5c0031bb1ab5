// The packaged content is what a child sees first, with no network at all: every document must
// decode with the view's own decoders, and every file, picture, lyric and route a record names
// must be there and fit its narration.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "app/audio/Lyric.h"
#include "app/content/ContentDecoder.h"
#include "app/content/Entities.h"
#include "engine/audio/AudioClip.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Checks the content folder as a web of linked records and files. The fixture decodes five JSON
// documents once, and the tests then follow the resulting records to the pictures, sounds, lyrics,
// models and routes they name. The fixture's helpers flatten the decoded roots into lists of
// pointers or of ItemViews for the tests to loop over. Free functions between the tests turn a
// file into something measurable: speech starts, a picture hash, a mesh. Some tests also read
// tables and JSON straight from disk and compare them with the records. The tests read the shared
// roots without changing them, so their order does not matter.
const fs::path kContent = fs::path(GLOBE_TEST_SOURCE_DIR) / "content";

// Binary mode keeps the bytes as they are on disk, which the PNG and GLB readers below need as
// much as the JSON ones. A file that cannot be opened gives an empty string rather than an error,
// so the failure shows up later, in the decoder that is handed the text.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Consumers use a picture field's base name without folder and extension as the sprite name.
std::string SpriteName(const std::string& file) {
    return fs::path(file).stem().string();
}

// An absent text and an empty one both become "", so a test that checks for an empty string covers
// both cases.
std::string Str(const Entities::Text& t) {
    return t.value_or("");
}

// The names of the animation-speed table: every one must be an animated item of the content.
const std::vector<std::string> kSpeedNames = {
    "孟加拉虎",       "斑马",       "眼镜蛇",         "番茄蛙",      "瓶鼻海豚",     "棕熊",     "单峰骆驼",
    "加拿大雁",       "猎豹",       "扬子鳄",         "小丑鱼",      "鸵鸟",         "斑点狗",   "埃及猫",
    "英国斗牛犬",     "欧洲野牛",   "火烈鸟",         "平背龟",      "大熊猫",       "长颈鹿",   "大白鲨",
    "河马",           "蜂鸟",       "水母",           "袋鼠",        "肯氏龟",       "东方白鹳", "鹦鹉",
    "北极熊",         "浣熊",       "丹顶鹤",         "驯鹿",        "犀牛",         "环尾狐猴", "苏门答腊象",
    "巨嘴鸟",         "水牛",       "牦牛",           "阿德利企鹅",  "非洲狮",       "非洲象",   "阿拉伯马",
    "双峰骆驼",       "爱因斯坦",   "郑和",           "孔子",        "美式橄榄球",   "芭蕾舞",   "舞狮",
    "墨西哥流浪乐队", "俄罗斯套娃", "皮影戏",         "跆拳道",      "环法自行车赛", "北斗卫星", "中国空间站",
    "长征火箭",       "客机",       "深海潜水艇",     "货轮",        "联合收割机",   "集装箱船", "阿拉伯单桅帆船",
    "独木舟",         "电动汽车",   "重型卡车",       "高铁",        "热气球",       "邮轮",     "极地运输车",
    "SpaceX星舰",     "拖拉机",     "野生动物游览车", "尼亚加拉瀑布"};

// The keys of the close-up model placement table.
const std::set<std::string> kPlacedModels = {
    "MG_DGDS",  "YDNXY_WBHG",   "JT_XBYDFC", "BX_LYRNLJDX",  "ZW_ZLL",     "FG_AFETT", "MG_HSDJNB",
    "DG_BLDST", "MG_TKZT",      "RB_MGWC",   "HN_SSASFCC",   "MLG_MLKSLC", "DB_HLFT",  "XBY_SJT",
    "AM_LYT",   "TEQ_GLMLTBWG", "FL_FLB",    "AEL_SPTLKDJT", "MD_YGDJT",   "HG_SET",   "XJP_YSWGY"};

// One narration with its text as the detail view shows it, for the lyric checks.
struct Narration {
    std::string owner;
    std::string audio;
    std::string lyric;
    std::vector<std::string> lines;  // the sentences the lyric must hold, in order (Chinese)
};

// The fields every item record shares, whatever its record type.
struct ItemView {
    // The name is a copy, while the texts below are pointers into the record the view was made
    // from. A view is therefore usable only as long as that record stays alive and in place, which
    // the fixture's roots ensure until the suite is torn down.
    std::string owner;
    const Entities::Text* audioUrl;
    const Entities::Text* audioEnUrl;
    const Entities::Text* nameAudio;
    const Entities::Text* nameEnAudio;
    const Entities::Text* subtitleUrl;
    const Entities::Text* subtitleEnUrl;
    const Entities::Text* backgroundMusic;
    const Entities::TextList* audioText;
    const Entities::Text* audioTextEn;
    int32_t duration;
    int32_t durationEn;
};

// Written as a template because countries, items, 3D entries and the moon are separate record
// types that share field names but are read here without a common base. The argument must be a
// record that outlives the view, not a temporary, since addresses of its fields are kept.
template <class R>
ItemView View(const R& r) {
    // The values are matched to ItemView's fields by position. Many neighbours have the same
    // pointer type, so the compiler would accept two of them swapped; a change to the field order
    // there must be repeated here.
    return {Str(r.name),      &r.audioUrl,        &r.audioEnUrl, &r.nameAudio,   &r.nameEnAudio, &r.subtitleUrl,
            &r.subtitleEnUrl, &r.backgroundMusic, &r.audioText,  &r.audioTextEn, r.duration,     r.durationEn};
}

// Decodes the documents once for the whole suite and keeps them in static pointers, since the
// tests only read them. The list helpers return pointers into these roots, so nothing may modify
// or replace a root while a test holds such a list.
class ContentSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Decoding comes first for the five documents, then the checks, then the moves. A value is
        // taken out of its result only after that result has been found good, and a failed check
        // returns before any root is allocated, which leaves the pointers null.
        auto kn = GetKNConfig(ReadFile(kContent / "documents/knowledge.json"));
        auto sc = GetSCConfig(ReadFile(kContent / "documents/scenic.json"));
        auto moon = GetMoonConfig(ReadFile(kContent / "documents/moon.json"));
        auto d3 = Get3DConfig(ReadFile(kContent / "documents/3d.json"));
        auto line = GetLineConfig(ReadFile(kContent / "documents/routes.json"));
        ASSERT_TRUE(kn.Ok()) << kn.Error();
        ASSERT_TRUE(sc.Ok()) << sc.Error();
        ASSERT_TRUE(moon.Ok()) << moon.Error();
        ASSERT_TRUE(d3.Ok()) << d3.Error();
        ASSERT_TRUE(line.Ok()) << line.Error();
        knRoot = new Entities::Root(std::move(kn).Value());
        scRoot = new Entities::Root(std::move(sc).Value());
        moonRec = new Entities::Moon(std::move(moon).Value());
        root3D = new Entities::_3D::Root(std::move(d3).Value());
        lineRoot = new Entities::Line::Root(std::move(line).Value());
    }
    // Deleting is fine even after a setup that stopped early, because the pointers start as null
    // and deleting null does nothing.
    static void TearDownTestSuite() {
        delete knRoot;
        delete scRoot;
        delete moonRec;
        delete root3D;
        delete lineRoot;
    }

    // The first category of the knowledge document holds countries grouped by continent, in
    // allCountryData rather than allData. The groups are flattened here in document order, and the
    // pointers refer to elements inside knRoot.
    static std::vector<const Entities::CountryList*> Countries() {
        std::vector<const Entities::CountryList*> out;
        for (const auto& g : knRoot->content->at(0).allCountryData.value())
            for (const auto& c : g.countryList.value()) out.push_back(&c);
        return out;
    }
    // Knowledge items (categories after the first) and scenic spots.
    static std::vector<const Entities::AllData*> Items() {
        std::vector<const Entities::AllData*> out;
        // Starts at 1 because category 0 carries the countries, which Countries() returns. The
        // scenic spots follow the knowledge items in the same list, as both use the AllData
        // record.
        for (size_t i = 1; i < knRoot->content->size(); ++i)
            for (const auto& d : knRoot->content->at(i).allData.value()) out.push_back(&d);
        for (const auto& c : scRoot->content.value())
            for (const auto& d : c.allData.value()) out.push_back(&d);
        return out;
    }
    // Joins the four kinds of record in a fixed order: countries, items, 3D entries, and the moon
    // last. Route stops are not among them, since they lack the shared fields, so tests that care
    // about routes loop over lineRoot as well.
    static std::vector<ItemView> AllItemViews() {
        std::vector<ItemView> out;
        for (auto* c : Countries()) out.push_back(View(*c));
        for (auto* d : Items()) out.push_back(View(*d));
        for (const auto& d : root3D->content.value()) out.push_back(View(d));
        out.push_back(View(*moonRec));
        return out;
    }

    static Entities::Root* knRoot;
    static Entities::Root* scRoot;
    static Entities::Moon* moonRec;
    static Entities::_3D::Root* root3D;
    static Entities::Line::Root* lineRoot;
};

Entities::Root* ContentSetTest::knRoot = nullptr;
Entities::Root* ContentSetTest::scRoot = nullptr;
Entities::Moon* ContentSetTest::moonRec = nullptr;
Entities::_3D::Root* ContentSetTest::root3D = nullptr;
Entities::Line::Root* ContentSetTest::lineRoot = nullptr;

TEST_F(ContentSetTest, DocumentsHaveTheShapeTheViewRelies) {
    const auto& kn = knRoot->content.value();
    // Stops the test when there are too few categories, because the next lines index category 0
    // directly.
    ASSERT_GE(kn.size(), 5u);
    EXPECT_EQ(Str(kn[0].categoryName), "国家");
    std::set<std::string> groups;
    for (const auto& g : kn[0].allCountryData.value()) {
        groups.insert(Str(g.countryCategory));
        EXPECT_FALSE(g.countryList.value().empty()) << Str(g.countryCategory);
    }
    // Compares whole sets, so a missing continent and an unexpected seventh group both fail. Two
    // groups with the same name would collapse into one entry here.
    EXPECT_EQ(groups, (std::set<std::string>{"亚洲", "欧洲", "非洲", "北美洲", "南美洲", "大洋洲"}));
    EXPECT_GE(Countries().size(), 60u);
    for (size_t i = 1; i < kn.size(); ++i) EXPECT_FALSE(kn[i].allData.value().empty()) << Str(kn[i].categoryName);

    const auto& sc = scRoot->content.value();
    EXPECT_GE(sc.size(), 4u);
    size_t spots = 0;
    bool niagara = false;
    for (const auto& c : sc) {
        EXPECT_FALSE(Str(c.icon).empty()) << Str(c.categoryName);
        spots += c.allData.value().size();
        // The flag is or-ed over all categories because the waterfall may sit in any of them; the
        // speed table names it too, so it has to exist as an item.
        for (const auto& d : c.allData.value()) niagara = niagara || Str(d.name) == "尼亚加拉瀑布";
    }
    EXPECT_GE(spots, 30u);
    EXPECT_TRUE(niagara);

    EXPECT_EQ(Str(moonRec->name), "月球");
    EXPECT_GT(moonRec->explainId, 0);

    for (const auto& d : root3D->content.value())
        EXPECT_TRUE(kPlacedModels.count(Str(d.modelUrl))) << "3D entry without a placement: " << Str(d.modelUrl);

    const auto& routes = lineRoot->content.value();
    ASSERT_EQ(routes.size(), 3u);
    // Three routes are expected, two of them open (state 1) with four to eight stops. The
    // remaining one must have state 0, so a state such as 2 fails even though the route would not
    // be counted as open.
    int open = 0;
    for (const auto& r : routes) {
        if (r.state == 1) {
            ++open;
            EXPECT_GE(r.allData.value().size(), 4u) << Str(r.lineName);
            EXPECT_LE(r.allData.value().size(), 8u) << Str(r.lineName);
        } else {
            EXPECT_EQ(r.state, 0);
        }
    }
    EXPECT_EQ(open, 2);
}

TEST_F(ContentSetTest, RecordsAreCompleteAndIdsUnique) {
    // One set serves the countries, items, 3D entries and the moon together, so an id used by a
    // country and again by a 3D entry is reported, not just a repeat within one kind.
    std::set<int32_t> ids;
    auto check = [&](const ItemView& v, int32_t id, const std::string& lat, const std::string& lng) {
        EXPECT_TRUE(ids.insert(id).second) << "explainId twice: " << id;
        EXPECT_FALSE(v.owner.empty());
        // The sentence list must exist before its size is read. This fatal check leaves only the
        // lambda, so the remaining records are still examined after one without text.
        ASSERT_TRUE(v.audioText->has_value()) << v.owner;
        EXPECT_GE(v.audioText->value().size(), 2u) << v.owner;
        EXPECT_LE(v.audioText->value().size(), 4u) << v.owner;
        EXPECT_FALSE(Str(*v.audioTextEn).empty()) << v.owner;
        EXPECT_GT(v.duration, 0) << v.owner;
        EXPECT_GT(v.durationEn, 0) << v.owner;
        // Coordinates are stored as text. std::stof throws when no number can be read, so an empty
        // or non-numeric latitude ends the test with an exception instead of passing as zero.
        float la = std::stof(lat), ln = std::stof(lng);
        EXPECT_TRUE(la >= -90 && la <= 90 && ln >= -180 && ln <= 180) << v.owner;
    };
    for (auto* c : Countries()) check(View(*c), c->explainId, Str(c->lat), Str(c->lng));
    for (auto* d : Items()) check(View(*d), d->explainId, Str(d->lat), Str(d->lng));
    for (const auto& d : root3D->content.value()) check(View(d), d.explainId, Str(d.lat), Str(d.lng));
    // The moon has no place on the globe to check, so zeros stand in for its coordinates and pass
    // the range test.
    check(View(*moonRec), moonRec->explainId, "0", "0");
}

TEST_F(ContentSetTest, SpeedTableItemsAreAnimatedWithFrames) {
    std::map<std::string, const Entities::AllData*> byName;
    // Indexed by the Chinese name, which is what the speed table uses. If two items shared a name,
    // the later one would replace the earlier in this map.
    for (auto* d : Items()) byName[Str(d->name)] = d;
    for (const auto& n : kSpeedNames) {
        auto it = byName.find(n);
        // Fatal because the next line dereferences the iterator. The first name without an item
        // therefore ends the test before the frame folders are looked at.
        ASSERT_NE(it, byName.end()) << "speed table name without an item: " << n;
        EXPECT_EQ(it->second->isDynamicDiagram, 1) << n;
    }
    for (auto* d : Items()) {
        if (!d->isDynamicDiagram) continue;
        // The frame atlas "sa" + base name plays sprites "1", "2", ... in order.
        fs::path dir = kContent / "pictures/frames" / SpriteName(Str(d->earthShowImg));
        // Counts upward from 1.png until a number is missing. With 1.png, 2.png and 4.png the
        // count stops at 2 while the folder holds three entries, so the comparison below fails. It
        // fails in the same way for a stray file that is not a frame.
        int n = 0;
        while (fs::exists(dir / (std::to_string(n + 1) + ".png"))) ++n;
        EXPECT_GE(n, 2) << Str(d->name);
        EXPECT_EQ(static_cast<size_t>(n), std::distance(fs::directory_iterator(dir), fs::directory_iterator{}))
            << "frames not numbered 1..N in " << dir;
    }
}

TEST_F(ContentSetTest, EveryFileARecordHoldsExists) {
    const fs::path audio = kContent / "audioAndlrc";
    // The empty name is caught first because joining "" to the folder gives the folder itself, and
    // the message about a missing file would then name nothing. The fatal check returns from the
    // lambda only, so the other fields are still tested.
    auto has = [&](const Entities::Text& t, const std::string& owner) {
        ASSERT_FALSE(Str(t).empty()) << owner;
        EXPECT_TRUE(fs::is_regular_file(audio / Str(t))) << owner << ": " << Str(t);
    };
    for (const auto& v : AllItemViews()) {
        for (const auto* t :
             {v.audioUrl, v.audioEnUrl, v.nameAudio, v.nameEnAudio, v.subtitleUrl, v.subtitleEnUrl, v.backgroundMusic})
            has(*t, v.owner);
    }
    // Route narrations and stop narrations are not part of AllItemViews(), so their sounds are
    // checked separately. A route must name its music as well, while a stop needs only its
    // narration.
    for (const auto& r : lineRoot->content.value()) {
        has(r.audioUrl, Str(r.lineName));
        has(r.backgroundMusic, Str(r.lineName));
        for (const auto& s : r.allData.value()) has(s.audioUrl, Str(s.name));
    }
    // Models: every 3D entry and every item that offers its 3D view.
    for (const auto& d : root3D->content.value())
        EXPECT_TRUE(fs::is_regular_file(kContent / "models" / (Str(d.modelUrl) + ".glb"))) << Str(d.modelUrl);
    // Items are asked for a model only when they offer one; the .glb is found by modelUrl plus
    // extension, in the same folder as the 3D entries' models.
    for (auto* d : Items()) {
        if (d->isModel) {
            EXPECT_TRUE(fs::is_regular_file(kContent / "models" / (Str(d->modelUrl) + ".glb"))) << Str(d->name);
        }
    }
}

TEST_F(ContentSetTest, EverySpriteNameHasAPictureInItsAtlasSource) {
    // A sprite is looked up by bare name within one atlas, so a picture that exists in another
    // atlas's folder does not count.
    auto in = [&](const char* atlas, const std::string& sprite, const std::string& owner) {
        EXPECT_TRUE(fs::is_regular_file(kContent / "pictures" / atlas / (sprite + ".png")))
            << owner << ": sprite " << sprite << " missing from " << atlas;
    };
    for (auto* c : Countries()) {
        in("country", SpriteName(Str(c->coverImg)), Str(c->name));
        in("country", SpriteName(Str(c->earthShowImg)), Str(c->name));
    }
    for (auto* d : Items()) {
        in("common", SpriteName(Str(d->coverImg)), Str(d->name));
        // Animated items take their globe marker from the numbered frames, so no still marker is
        // demanded of them here. EveryItemShowsAPictureOfItsOwn nevertheless reads a still picture
        // for each item, animated ones included, so those files are needed as well.
        if (!d->isDynamicDiagram) in("earth", SpriteName(Str(d->earthShowImg)), Str(d->name));
    }
    in("common", SpriteName(Str(moonRec->coverImg)), "月球");
    for (const auto& d : root3D->content.value()) in("sa3D", Str(d.modelUrl), Str(d.name));
    const auto& kn = knRoot->content.value();
    // Knowledge categories have their icon found by category name plus "@2x", while scenic
    // categories name theirs in the icon field. Renaming a knowledge category therefore means
    // renaming its picture.
    for (const auto& c : kn) in("ui", Str(c.categoryName) + "@2x", Str(c.categoryName));
    for (const auto& c : scRoot->content.value()) in("ui", SpriteName(Str(c.icon)), Str(c.categoryName));
    for (const auto& r : lineRoot->content.value()) {
        in("line", SpriteName(Str(r.lineIcon)), Str(r.lineName));
        for (const auto& s : r.allData.value()) in("line", SpriteName(Str(s.detailImg)), Str(s.name));
    }
}

// The length of a narration as the view's MPEG decoder sees it, in milliseconds.
double ClipMilliseconds(const fs::path& p) {
    // A clip that does not decode is reported here and gives a length of 0. The callers'
    // comparisons then fail too, since a positive duration or timestamp cannot fit into a clip of
    // no length.
    auto r = engine::AudioClip::FromFile(p.string());
    EXPECT_TRUE(r.Ok()) << p << ": " << r.error;
    return r.clip ? r.clip->Length() * 1000.0 : 0.0;
}

TEST_F(ContentSetTest, LyricsParseAndEndBeforeTheirNarration) {
    const fs::path audio = kContent / "audioAndlrc";
    std::vector<Narration> all;
    for (const auto& v : AllItemViews()) {
        // The Chinese narration carries its sentences so that the lyric text can be compared with
        // them. The English one is added with an empty list, which tells the loop below to check
        // its timing but not its wording.
        all.push_back(
            {v.owner, Str(*v.audioUrl), Str(*v.subtitleUrl), v.audioText->value_or(std::vector<std::string>{})});
        all.push_back({v.owner + " (en)", Str(*v.audioEnUrl), Str(*v.subtitleEnUrl), {}});
    }
    for (const auto& v : AllItemViews()) {
        // The recorded durations are the narrations' whole seconds, the fraction dropped; the
        // decoded clip is a little longer by the encoder's padding.
        double seconds = ClipMilliseconds(audio / Str(*v.audioUrl)) / 1000.0;
        // The two bounds allow for a dropped fraction of up to a second plus 0.2 s of padding. A
        // recorded 12 therefore accepts a clip from 12.0 s to just under 13.2 s, and fails for
        // 11.9 s or 13.3 s.
        EXPECT_LE(v.duration, seconds) << v.owner;
        EXPECT_GT(v.duration + 1.2, seconds) << v.owner;
    }
    for (const auto& n : all) {
        Lyric lyric;
        lyric.ParseText(ReadFile(audio / n.lyric));
        const auto& items = lyric.GetItems();
        ASSERT_GE(items.size(), 2u) << n.lyric;
        if (!n.lines.empty()) {
            // The counts must agree before lines are compared by index, or the loop could read
            // past the end of the shorter list.
            ASSERT_EQ(items.size(), n.lines.size()) << n.lyric;
            for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].mText, n.lines[i]) << n.lyric;
        }
        // Timestamps are in milliseconds, must start after 0 and must rise strictly, so two lines
        // lit at the same instant fail. If the first line were allowed at 0, it would be lit
        // before the voice had begun.
        EXPECT_GT(items.front().mTimestamp, 0) << n.lyric;
        for (size_t i = 1; i < items.size(); ++i) EXPECT_GT(items[i].mTimestamp, items[i - 1].mTimestamp) << n.lyric;
        // The last line must be lit for a while before the narration ends.
        double ms = ClipMilliseconds(audio / n.audio);
        // A last line at 9500 ms needs a clip longer than 10500 ms. The comparison is strict, so
        // exactly one second of remaining time is not enough.
        EXPECT_LT(items.back().mTimestamp + 1000, ms) << n.lyric << " against " << n.audio;
    }
}

// The music under the globe and every list: long enough that a child exploring does not hear it
// come round again and again, in stereo at CD rate, and in song form: the theme, the theme
// again, a contrast, and the theme's return, each a quarter of the loop.
TEST_F(ContentSetTest, MusicIsLongStereoAndInSongForm) {
    // The base track lives outside the content folder, so it is put in by hand; the others are
    // found by their file name prefix. A track named in some other way is missed here and then
    // fails the lookup of the records' music below.
    std::vector<fs::path> tracks{fs::path(GLOBE_TEST_SOURCE_DIR) / "data/audio/bgm.mp3"};
    for (const auto& e : fs::directory_iterator(kContent / "audioAndlrc")) {
        std::string n = e.path().filename().string();
        if ((n.starts_with("music_") || n.starts_with("bgm_")) && n.ends_with(".mp3")) tracks.push_back(e.path());
    }
    // Every track a record or a category names is among them.
    std::set<std::string> names;
    for (const auto& t : tracks) names.insert(t.filename().string());
    // Records name their music without a folder, so the names set holds bare file names to compare
    // with.
    for (const auto& v : AllItemViews()) EXPECT_TRUE(names.count(Str(*v.backgroundMusic))) << v.owner;
    for (const auto& r : lineRoot->content.value()) EXPECT_TRUE(names.count(Str(r.backgroundMusic)));
    ASSERT_GE(tracks.size(), 13u);

    for (const auto& t : tracks) {
        auto r = engine::AudioClip::FromFile(t.string());
        ASSERT_TRUE(r.Ok()) << t << ": " << r.error;
        const auto& clip = *r.clip;
        EXPECT_GE(clip.Length(), 60.0f) << t;
        EXPECT_EQ(clip.Frequency(), 44100) << t;
        EXPECT_EQ(clip.Channels(), 2) << t;

        // The loudness envelope (50 ms windows) of the mix's first difference, which follows the
        // notes' onsets and the melody's brightness, over one quarter of the loop, leaving out
        // its first and last half second where the neighbouring section's reverb still sounds.
        // Sample-exact waveforms do not repeat: the synthesiser's chorus drifts from round to round.
        const int64_t quarter = clip.Samples() / 4;
        const int64_t edge = clip.Frequency() / 2;
        const int64_t window = clip.Frequency() / 20;
        auto section = [&](int k) {
            // Two floats are reserved per frame because the samples come interleaved, left then
            // right. Offsets and counts passed to GetData are in frames, and the loop runs over
            // the number it reports back rather than the number asked for.
            std::vector<float> st(static_cast<size_t>(2 * (quarter - 2 * edge)));
            int64_t got = clip.GetData(st.data(), k * quarter + edge, quarter - 2 * edge);
            std::vector<double> env;
            double acc = 0, prev = 0;
            for (int64_t i = 0; i < got; ++i) {
                double m = 0.5 * (st[2 * i] + st[2 * i + 1]);
                // Squaring the step between neighbouring samples stresses quick changes over slow
                // swells. The very first step is taken from 0, which affects a single term in the
                // first window.
                acc += (m - prev) * (m - prev);
                prev = m;
                // A window closes after its last frame, storing the root of the mean and starting
                // again from zero. Frames left over after the final full window are dropped.
                if ((i + 1) % window == 0) {
                    env.push_back(std::sqrt(acc / double(window)));
                    acc = 0;
                }
            }
            return env;
        };
        // Pearson correlation over the shared length: 1 means the two envelopes rise and fall
        // together, 0 that they are unrelated. Subtracting the means and dividing by the spreads
        // removes loudness, so a repeat played softer still scores high. A flat or empty envelope
        // has no spread and gives 0, which avoids dividing by zero.
        auto correlation = [](const std::vector<double>& a, const std::vector<double>& b) {
            size_t n = std::min(a.size(), b.size());
            double ma = 0, mb = 0;
            for (size_t i = 0; i < n; ++i) ma += a[i] / double(n), mb += b[i] / double(n);
            double ab = 0, aa = 0, bb = 0;
            for (size_t i = 0; i < n; ++i) {
                ab += (a[i] - ma) * (b[i] - mb);
                aa += (a[i] - ma) * (a[i] - ma);
                bb += (b[i] - mb) * (b[i] - mb);
            }
            return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
        };
        // The gap between the two limits is deliberate room: a repeat has to score above 0.9 and a
        // contrast below 0.8, so a middle section at 0.85 fails as too similar to the theme.
        auto theme = section(0), again = section(1), contrast = section(2), ret = section(3);
        EXPECT_GT(correlation(theme, again), 0.9) << t << ": the theme is heard twice";
        EXPECT_GT(correlation(theme, ret), 0.9) << t << ": the theme comes back";
        EXPECT_LT(correlation(theme, contrast), 0.8) << t << ": the middle is a contrast";
    }
}

// Where speech starts in a decoded clip, in milliseconds: the first 10 ms window louder than
// 0.5 % of full scale (RMS) after at least 400 ms of quiet. Sentences are joined with longer
// pauses than any the voices make inside a sentence, so each sentence gives one start.
std::vector<double> SpeechOnsets(const engine::AudioClip& clip) {
    const int rate = clip.Frequency();
    const int channels = clip.Channels();
    // A hundredth of the rate is 10 ms of frames, 441 at 44100 Hz. The buffer holds that many
    // frames for all channels, and the loudness is taken over the channels together.
    const int64_t window = rate / 100;
    std::vector<float> buf(static_cast<size_t>(window * channels));
    std::vector<double> onsets;
    // Counts the quiet windows in a row, 40 of them being 400 ms. Starting at 40 lets the first
    // loud window count as a sentence start even when the clip opens with less silence than that.
    int quiet = 40;  // the clip starts in silence
    // Steps by whole windows, and a shorter remainder at the end of the clip is not examined.
    // Start times are therefore multiples of 10 ms.
    for (int64_t f = 0; f + window <= clip.Samples(); f += window) {
        clip.GetData(buf.data(), f, window);
        double sum = 0;
        for (float x : buf) sum += static_cast<double>(x) * x;
        const bool loud = std::sqrt(sum / static_cast<double>(buf.size())) > 0.005;
        // The start is the time of the window's first frame: frame 88200 at 44100 Hz gives 2000
        // ms. The test has to come before the counter is updated, because a loud window sets it
        // back to 0. A pause of 39 quiet windows inside a sentence thus adds no start.
        if (loud && quiet >= 40) onsets.push_back(static_cast<double>(f) * 1000.0 / rate);
        quiet = loud ? 0 : quiet + 1;
    }
    return onsets;
}

TEST_F(ContentSetTest, EveryLyricLineLightsWithinATenthOfASecondOfItsSentence) {
    // The lit line follows the voice, in both languages: each sentence the voice starts has its
    // line, lit within 100 ms of it, measured in the audio as the view's decoder plays it.
    const fs::path audio = kContent / "audioAndlrc";
    for (const auto& v : AllItemViews()) {
        // Takes the Chinese pair and then the English one, so a clip is measured against the lyric
        // of its own language.
        for (auto [clipFile, lyricFile] : {std::pair{v.audioUrl, v.subtitleUrl}, {v.audioEnUrl, v.subtitleEnUrl}}) {
            SCOPED_TRACE(Str(*lyricFile));
            auto decoded = engine::AudioClip::FromFile((audio / Str(*clipFile)).string());
            ASSERT_TRUE(decoded.Ok()) << decoded.error;
            const std::vector<double> onsets = SpeechOnsets(*decoded.clip);
            Lyric lyric;
            lyric.ParseText(ReadFile(audio / Str(*lyricFile)));
            const auto& items = lyric.GetItems();
            // The counts must match before starts and lines are paired by index. One extra pause
            // or one missing line would shift the later pairs, and their distances would say
            // nothing.
            ASSERT_EQ(onsets.size(), items.size()) << "sentences heard against lines";
            for (size_t i = 0; i < items.size(); ++i)
                EXPECT_NEAR(static_cast<double>(items[i].mTimestamp), onsets[i], 100.0) << "line " << i;
        }
    }
}

TEST_F(ContentSetTest, RouteStopsAndRouteObjectsFitTogether) {
    for (const auto& r : lineRoot->content.value()) {
        // Stop ids have to be unique within one route only, so the set starts afresh for each
        // route. It is used again at the end of the loop to match the stop icons.
        std::set<int32_t> ids;
        for (const auto& s : r.allData.value()) {
            EXPECT_TRUE(ids.insert(s.id).second) << Str(r.lineName) << ": stop id " << s.id << " twice";
            EXPECT_FALSE(s.audioText.value_or(std::vector<std::string>{}).empty()) << Str(s.name);
        }
        // A route that is not open needs valid stops but no route object, globe picture or
        // overlay, so the file checks are skipped for it.
        if (r.state != 1) continue;
        const std::string key = "line" + std::to_string(r.id);
        EXPECT_TRUE(fs::is_regular_file(kContent / "routes" / ("lineEarth" + std::to_string(r.id) + ".png")));
        EXPECT_TRUE(fs::is_regular_file(kContent / "routes" / ("lineOverlay" + std::to_string(r.id) + ".png")));
        json obj = json::parse(ReadFile(kContent / "routes" / (key + ".json")));
        EXPECT_EQ(obj["EarthLine"]["id"], r.id);
        // Reading a key that is absent from this non-const object yields a null, and empty() is
        // true for null, so a missing list fails here as an empty one does.
        ASSERT_FALSE(obj["EarthLine"]["movePos"].empty()) << key;
        for (const auto& m : obj["EarthLine"]["movePos"]) {
            EXPECT_EQ(m["pos"].size(), 3u);
            EXPECT_GT(m["time"].get<double>(), 0.0);
            EXPECT_GE(m["level"].get<double>(), 0.0);
        }
        const auto& lines = obj["_aniLines"];
        ASSERT_FALSE(lines.empty()) << key;
        // Kept as the reference line: the label indices in Points are counted along the first
        // line's positions.
        const auto& first = lines[0]["positions"];
        for (const auto& l : lines)
            for (const auto& p : l["positions"]) {
                // The distance of a line point from the globe's centre. Points must lie between
                // 10.0 and 10.2, just above the surface; a lower one would be hidden inside the
                // globe and a higher one would float visibly away from it.
                double rad =
                    std::sqrt(p[0].get<double>() * p[0].get<double>() + p[1].get<double>() * p[1].get<double>() +
                              p[2].get<double>() * p[2].get<double>());
                EXPECT_GT(rad, 10.0) << key;
                EXPECT_LT(rad, 10.2) << key;
            }
        // Starting at -1 lets the first label have index 0. After that the indices must rise
        // strictly and stay below the number of positions, so with 50 positions the largest
        // allowed is 49.
        int last = -1;
        for (const auto& pt : obj["Points"]) {
            int idx = pt["Index"];
            EXPECT_GT(idx, last) << key << ": labels light in child order";
            EXPECT_LT(idx, static_cast<int>(first.size())) << key;
            last = idx;
        }
        // One stop icon per stop, named by the stop's id.
        std::set<std::string> explain;
        for (const auto& e : obj["explain"]) {
            explain.insert(e["name"].get<std::string>());
            EXPECT_TRUE(fs::is_regular_file(kContent / "pictures/line" / (e["HuanYou"].get<std::string>() + ".png")));
        }
        // The route object writes stop ids as text, so the numeric ids are converted before the
        // sets are compared. An icon without a stop and a stop without an icon both make the sets
        // differ.
        std::set<std::string> stopIds;
        for (int32_t id : ids) stopIds.insert(std::to_string(id));
        EXPECT_EQ(explain, stopIds) << key;
    }
}

TEST_F(ContentSetTest, EveryCountryKeyIsMappedToItsOutline) {
    // The outline builder finds each country's polygon by the ISO 3166-1 numeric code beside its key.
    std::map<std::string, std::string> iso;
    std::istringstream tsv(ReadFile(kContent / "src/countries.tsv"));
    std::string line;
    // Reads and discards the header line, so that its column titles are not taken for a country.
    std::getline(tsv, line);
    while (std::getline(tsv, line)) {
        std::istringstream f(line);
        std::string key, code;
        std::getline(f, key, '\t');
        std::getline(f, code, '\t');
        // The code stays text because ISO numeric codes have leading zeros: "004" read as a number
        // would be 4, and the three-character check below would have nothing to look at.
        iso[key] = code;
    }
    std::set<std::string> keys;
    for (auto* c : Countries()) {
        const std::string key = Str(c->modelUrl);
        EXPECT_TRUE(keys.insert(key).second) << "country key twice: " << key;
        ASSERT_TRUE(iso.count(key)) << key;
        EXPECT_EQ(iso[key].size(), 3u) << key;
        // Keys double as file names for outlines and overlays, so they are held to the letters a
        // to z, which read the same on every file system. A digit, a capital or an underscore
        // fails.
        EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; })) << key;
    }
}

// The subject of a globe marker as a picture hash: the mean colour of each of 16 x 16 cells of
// the picture's square, 3 bits a channel. A marker is the item's picture on a flat disc in its
// category's colour; the disc counts as white, so that two items of different categories drawn
// from one picture still hash alike.
using SubjectHash = std::array<std::array<int, 3>, 256>;

SubjectHash HashSubject(const fs::path& p, std::string& error) {
    const std::string png = ReadFile(p);
    int w = 0, h = 0, comp = 0;
    // The final 4 asks stb_image for RGBA whatever the file holds, which is why pixels are
    // addressed in steps of four bytes below.
    stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()), &w,
                                        &h, &comp, 4);
    SubjectHash cells{};
    // The fixed offsets below are meant for a 128 x 128 marker, so another size is refused before
    // a pixel is read. The pixels are freed if they were decoded, and the returned hash is all
    // zeros with the error text set.
    if (!px || w != 128 || h != 128) {
        error = "not a 128 x 128 picture";
        if (px) stbi_image_free(px);
        return cells;
    }
    const stbi_uc* disc = px + (14 * w + 64) * 4;  // inside the disc, above the picture
    // The square from 24 to 103 is 80 pixels wide and is split into 16 cells of 5 x 5 pixels a
    // side. Pixel (50, 30) falls in column 26 / 5 = 5 and row 6 / 5 = 1, which is cell 21.
    for (int y = 24; y < 104; ++y)
        for (int x = 24; x < 104; ++x) {
            const stbi_uc* q = px + (y * w + x) * 4;
            // The three channel differences are added, and a sum under 60 counts as disc, which
            // absorbs small shading. A pixel off by 20 in each channel makes exactly 60 and is
            // treated as picture.
            const bool isDisc = std::abs(q[0] - disc[0]) + std::abs(q[1] - disc[1]) + std::abs(q[2] - disc[2]) < 60;
            for (int k = 0; k < 3; ++k) cells[((y - 24) / 5) * 16 + (x - 24) / 5][k] += isDisc ? 255 : q[k];
        }
    stbi_image_free(px);
    // Dividing by 25 gives the mean of the cell's pixels, and dividing by 32 leaves a step from 0
    // to 7. A sum of 5000 becomes 200 and then 6; pure white, 6375, becomes 255 and then 7.
    for (auto& c : cells)
        for (int& v : c) v = v / 25 / 32;
    return cells;
}

TEST_F(ContentSetTest, EveryItemShowsAPictureOfItsOwn) {
    struct Pic {
        std::string owner;
        SubjectHash hash;
    };
    std::vector<Pic> pics;
    // A picture that cannot be hashed is reported here, yet its all-zero hash still joins the
    // list, so the pair comparison may report it again.
    auto add = [&](const std::string& owner, const Entities::Text& earthShowImg) {
        std::string error;
        const auto h = HashSubject(kContent / "pictures/earth" / (SpriteName(Str(earthShowImg)) + ".png"), error);
        EXPECT_EQ(error, "") << owner;
        pics.push_back({owner, h});
    };
    for (auto* d : Items()) add(Str(d->name), d->earthShowImg);
    add("月球", moonRec->earthShowImg);
    // One picture on two discs hashes alike (at most a cell or two along its edges, blended into
    // another disc colour, may differ); the closest pictures of different subjects, two mountains,
    // differ in more than a dozen cells.
    for (size_t i = 0; i < pics.size(); ++i)
        for (size_t j = i + 1; j < pics.size(); ++j) {
            // Counts cells, not channels: the inner loop stops at the first channel that differs
            // by more than one step. One step is tolerated because a tiny change in a mean can
            // cross a rounding border. Five differing cells are enough to pass.
            int differ = 0;
            for (size_t c = 0; c < 256; ++c)
                for (int k = 0; k < 3; ++k)
                    if (std::abs(pics[i].hash[c][k] - pics[j].hash[c][k]) > 1) {
                        ++differ;
                        break;
                    }
            EXPECT_GT(differ, 4) << pics[i].owner << " and " << pics[j].owner << " show the same picture";
        }

    // Flags: no two countries share one.
    std::map<std::string, std::string> flags;
    for (auto* c : Countries()) {
        const std::string png = ReadFile(kContent / "pictures/country" / (SpriteName(Str(c->coverImg)) + ".png"));
        int w = 0, h = 0, comp = 0;
        stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                            &w, &h, &comp, 4);
        ASSERT_NE(px, nullptr) << Str(c->name);
        // Copies the pixels into a string so that the decoder's buffer can be freed at once and
        // the string can serve as part of a map key.
        const std::string pixels(reinterpret_cast<const char*>(px), static_cast<size_t>(w) * h * 4);
        stbi_image_free(px);
        // The size is put in front of the pixels because equal bytes can come from different
        // shapes: 2 x 8 and 4 x 4 pictures both take 64 bytes. When the key is already there,
        // emplace inserts nothing and returns the earlier entry, which gives the name of the
        // country with the same flag.
        auto [it, fresh] = flags.emplace(std::to_string(w) + "x" + std::to_string(h) + pixels, Str(c->name));
        EXPECT_TRUE(fresh) << Str(c->name) << " has the flag of " << it->second;
    }
}

// Rows of a TSV file with a header line, as maps from column name to cell.
std::vector<std::map<std::string, std::string>> ReadTsv(const fs::path& p) {
    std::vector<std::map<std::string, std::string>> rows;
    std::istringstream in(ReadFile(p));
    std::vector<std::string> head;
    for (std::string line; std::getline(in, line);) {
        // Empty lines are skipped even before the header, so the first line with content provides
        // the column names.
        if (line.empty()) continue;
        std::vector<std::string> cells;
        std::istringstream f(line);
        // An empty cell between two tabs is kept, but an empty one at the end of a line is not
        // produced: "a\t" gives one cell.
        for (std::string c; std::getline(f, c, '\t');) cells.push_back(c);
        if (head.empty()) {
            head = cells;
            continue;
        }
        std::map<std::string, std::string> row;
        // Stops at the shorter of header and line. Columns missing from a short line are absent
        // from the map, so reading them with at() throws instead of giving an empty text.
        for (size_t i = 0; i < head.size() && i < cells.size(); ++i) row[head[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

TEST_F(ContentSetTest, EveryUnMemberStateIsACountryWithAllItsFiles) {
    const auto members = ReadTsv(kContent / "src/un_members.tsv");
    ASSERT_EQ(members.size(), 193u);
    std::map<std::string, std::map<std::string, std::string>> table;  // by ISO alpha-2 code
    for (const auto& r : ReadTsv(kContent / "src/countries.tsv")) table[r.at("alpha2")] = r;
    std::map<std::string, const Entities::CountryList*> records;  // by key
    for (auto* c : Countries()) records[Str(c->modelUrl)] = c;
    // The loop below finds members without a record; this comparison finds the opposite, a record
    // beyond the member list. Records are keyed by modelUrl, so two with the same key count once
    // and the size falls short.
    EXPECT_EQ(records.size(), members.size()) << "a country that is not a UN member, or one listed twice";

    const fs::path audio = kContent / "audioAndlrc";
    for (const auto& m : members) {
        const std::string& a2 = m.at("alpha2");
        SCOPED_TRACE(a2 + " " + m.at("name_en"));
        auto row = table.find(a2);
        ASSERT_NE(row, table.end()) << "missing from the country table";
        EXPECT_EQ(row->second.at("iso_numeric"), m.at("iso_numeric"));
        const std::string key = row->second.at("key");
        auto rec = records.find(key);
        // The path from a member to its record has two steps: the alpha-2 code leads to a row of
        // the country table, and that row's key leads to the record. Both lookups are fatal, since
        // the lines after them use what was found.
        ASSERT_NE(rec, records.end()) << "no country record " << key;
        const Entities::CountryList& c = *rec->second;
        EXPECT_EQ(Str(c.name), m.at("name_zh"));
        EXPECT_EQ(Str(c.nameEn), m.at("name_en"));
        EXPECT_EQ(c.audioText.value_or(std::vector<std::string>{}).size(), 3u) << "three sentences";
        // The first three paths are built from the key, the other six from the record's own
        // fields. An empty field leaves just the audio folder, which is not a regular file and so
        // counts as missing.
        const std::vector<fs::path> files = {kContent / "pictures/country" / (key + ".png"),
                                             kContent / "outlines" / (key + ".glb"),
                                             kContent / "pictures/countrytex" / (key + ".png"),
                                             audio / Str(c.audioUrl),
                                             audio / Str(c.audioEnUrl),
                                             audio / Str(c.subtitleUrl),
                                             audio / Str(c.subtitleEnUrl),
                                             audio / Str(c.nameAudio),
                                             audio / Str(c.nameEnAudio)};
        // The order of the two conditions matters, because file_size throws for a file that does
        // not exist. The size check rejects files that are present but empty.
        for (const auto& f : files)
            EXPECT_TRUE(fs::is_regular_file(f) && fs::file_size(f) > 0) << "missing " << f.filename();
    }
}

TEST_F(ContentSetTest, CategoryBrowserFilesAreDrawnFromTheSamePlaces) {
    // Names from the decoded documents are gathered into one set, so an entry in a browser list
    // passes if it exists anywhere among countries, items or 3D entries.
    std::set<std::string> names;
    for (auto* c : Countries()) names.insert(Str(c->name));
    for (auto* d : Items()) names.insert(Str(d->name));
    for (const auto& d : root3D->content.value()) names.insert(Str(d.name));
    auto checkList = [&](const json& list, const std::string& file) {
        for (const auto& e : list) {
            EXPECT_TRUE(names.count(e["name"].get<std::string>())) << file << ": " << e["name"];
            EXPECT_TRUE(e["audioText"].is_array()) << file;
            EXPECT_TRUE(e["explainId"].is_number_integer()) << file;
            // Coordinates have to be JSON strings here, the form in which the decoded records hold
            // them too; a bare number fails.
            EXPECT_TRUE(e["lat"].is_string() && e["lng"].is_string()) << file;
        }
    };
    for (int n = 0; n <= 12; ++n) {
        const std::string file = "getExploreContentByCategoey_" + std::to_string(n) + ".json";
        json doc = json::parse(ReadFile(kContent / "streaming" / file));
        EXPECT_EQ(doc["state"], 200) << file;
        // List 1 is the country list, nested by group under Countrys, whereas the other numbers
        // hold one flat EarthExplainList. Both forms end in the same check of the entries.
        if (n == 1) {
            ASSERT_TRUE(doc["content"]["Countrys"].is_array());
            for (const auto& g : doc["content"]["Countrys"]) checkList(g["countryList"], file);
        } else {
            checkList(doc["content"]["EarthExplainList"], file);
        }
    }
    json all3D = json::parse(ReadFile(kContent / "streaming/getAll3DExploreList.json"));
    EXPECT_EQ(all3D["content"]["EarthExplainList"].size(), root3D->content->size());
    checkList(all3D["content"]["EarthExplainList"], "getAll3DExploreList.json");
}

// A country's shape on the globe as the view gets it from its .glb: the positions (globe frame)
// and normals of its one mesh and the triangles.
struct Shape {
    // Three floats per vertex in both lists, at matching positions, and three indices per
    // triangle. An empty error means that the shape was read completely.
    std::vector<float> pos, nor;
    std::vector<uint32_t> ind;
    std::string error;
};

Shape ReadShape(const fs::path& p) {
    Shape s;
    const std::string b = ReadFile(p);
    // Copies the bytes instead of casting the pointer, because a position in the file need not be
    // aligned for a 32-bit read.
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    // The smallest accepted file is 28 bytes: a 12-byte header and two chunk headers of 8. The
    // size test comes first so that the reads after it stay inside the data. The comma in the
    // return stores the message and then returns the shape.
    if (b.size() < 28 || u32(0) != 0x46546C67u || u32(4) != 2 || u32(8) != b.size())
        return s.error = "bad GLB header", s;
    const uint32_t jsonLen = u32(12);
    // The JSON text starts at byte 20, after the file header and its own chunk header. The sum
    // must also leave room for the 8 bytes of the next chunk header, which is read straight
    // afterwards.
    if (u32(16) != 0x4E4F534Au || 20 + jsonLen + 8 > b.size()) return s.error = "no JSON chunk", s;
    const size_t binAt = 20 + jsonLen;
    const uint32_t binLen = u32(binAt);
    if (u32(binAt + 4) != 0x004E4942u || binAt + 8 + binLen > b.size()) return s.error = "no BIN chunk", s;
    const char* bin = b.data() + binAt + 8;
    // Parsing with exceptions switched off marks bad JSON as discarded, so it is reported through
    // error like the other failures.
    const json doc = json::parse(b.substr(20, jsonLen), nullptr, false);
    if (doc.is_discarded() || doc.value("asset", json::object()).value("version", "") != "2.0")
        return s.error = "bad JSON", s;
    if (doc["meshes"].size() != 1 || doc["meshes"][0]["primitives"].size() != 1) return s.error = "not one mesh", s;
    const json& prim = doc["meshes"][0]["primitives"][0];
    // Reads one accessor of tightly packed components into out; false when it does not fit.
    auto read = [&](int index, int componentType, const char* type, auto& out, size_t width) {
        // An accessor says what the numbers are and the buffer view says where they lie. Both can
        // have a byte offset, taken as 0 when absent, and the two are added.
        const json& a = doc["accessors"].at(index);
        const json& v = doc["bufferViews"].at(a["bufferView"].get<int>());
        const size_t comps = std::string(type) == "VEC3" ? 3 : 1;
        const size_t n = a["count"].get<size_t>() * comps;
        const size_t at = v.value("byteOffset", size_t{0}) + a.value("byteOffset", size_t{0});
        // The type is compared and the end of the data is checked before anything is copied. A
        // hundred VEC3 floats are 300 components of 4 bytes, so 1200 bytes must fit after the
        // start.
        if (a["componentType"] != componentType || a["type"] != type || at + n * width > binLen) return false;
        out.resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (width == 4) {
                std::memcpy(&out[i], bin + at + i * 4, 4);
            } else {
                // Two-byte indices are widened one at a time, so the caller receives 32-bit
                // indices in either case.
                uint16_t x;
                std::memcpy(&x, bin + at + i * 2, 2);
                out[i] = x;
            }
        }
        return true;
    };
    if (!read(prim["attributes"]["POSITION"], 5126, "VEC3", s.pos, 4)) return s.error = "bad POSITION", s;
    if (!read(prim["attributes"]["NORMAL"], 5126, "VEC3", s.nor, 4)) return s.error = "bad NORMAL", s;
    // Indices may be stored as 32-bit numbers (glTF component type 5125) or in two bytes, so the
    // stored type is looked up first and chooses the width.
    const int indexType = doc["accessors"].at(prim["indices"].get<int>())["componentType"];
    if (!read(prim["indices"], indexType, "SCALAR", s.ind, indexType == 5125 ? 4 : 2))
        return s.error = "bad indices", s;
    return s;
}

struct Country {
    std::string key;
    double lat, lng;
};

// The globe frame: Y north, longitude 0 on +X, +90 on +Z.
std::array<double, 3> Dir(double lat, double lng) {
    // Degrees become radians, and the result has length 1. Latitude 0 and longitude 90 give (0, 0,
    // 1), and latitude 90 gives (0, 1, 0) whatever the longitude.
    const double r = std::numbers::pi / 180;
    return {std::cos(lat * r) * std::cos(lng * r), std::sin(lat * r), std::cos(lat * r) * std::sin(lng * r)};
}

// Does the ray from the globe's centre along d pass through the triangle (a, b, c)?
bool RayHits(const std::array<double, 3>& d, const float* a, const float* b, const float* c) {
    double e1[3], e2[3], p[3], t[3], q[3];
    // This is the Möller-Trumbore test with the ray starting at the origin, which is why t, the
    // way from corner a to the start, is simply -a.
    for (int k = 0; k < 3; ++k) e1[k] = b[k] - a[k], e2[k] = c[k] - a[k], t[k] = -a[k];
    p[0] = d[1] * e2[2] - d[2] * e2[1], p[1] = d[2] * e2[0] - d[0] * e2[2], p[2] = d[0] * e2[1] - d[1] * e2[0];
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // A determinant near zero means that the ray runs along the triangle's plane or that the
    // triangle has no area; the divisions below would be meaningless.
    if (std::abs(det) < 1e-12) return false;
    const double u = (t[0] * p[0] + t[1] * p[1] + t[2] * p[2]) / det;
    q[0] = t[1] * e1[2] - t[2] * e1[1], q[1] = t[2] * e1[0] - t[0] * e1[2], q[2] = t[0] * e1[1] - t[1] * e1[0];
    const double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    // u and v place the hit inside the triangle, edges included, so a point on a border shared by
    // two triangles is not lost. The last term is the distance along the ray and must be positive.
    // For a face 2 in front it is 2, and for the opposite direction -2, so the far side of the
    // globe does not count.
    return u >= 0 && v >= 0 && u + v <= 1 && (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det > 0;
}

TEST_F(ContentSetTest, EveryCountryHasItsShapeOnTheGlobeAndItsOverlay) {
    // Capitals from the country table: a tap on a country's capital must land on its shape, and
    // the overlay must light the capital's place on the equirectangular picture (column 0 at
    // longitude -180, row 0 at latitude +90). A swapped or mirrored axis fails both.
    std::map<std::string, Country> table;
    std::istringstream tsv(ReadFile(kContent / "src/countries.tsv"));
    std::string line;
    std::getline(tsv, line);
    while (std::getline(tsv, line)) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string c; std::getline(cells, c, '\t');) f.push_back(c);
        // Columns 0, 7 and 8 are used, hence the minimum of nine cells.
        ASSERT_GE(f.size(), 9u) << line;
        table[f[0]] = {f[0], std::stod(f[7]), std::stod(f[8])};
    }
    std::vector<Country> shapes;
    for (auto* c : Countries()) shapes.push_back(table.at(Str(c->modelUrl)));
    // Northern Ireland is a shape of its own; a tap on it opens the United Kingdom (Belfast).
    shapes.push_back({"beiaierlan", 54.5973, -5.9301});

    for (const Country& c : shapes) {
        SCOPED_TRACE(c.key);
        const Shape s = ReadShape(kContent / "outlines" / (c.key + ".glb"));
        ASSERT_EQ(s.error, "");
        const size_t n = s.pos.size() / 3;
        ASSERT_GT(n, 0u);
        ASSERT_EQ(s.nor.size(), s.pos.size());
        ASSERT_GT(s.ind.size(), 0u);
        ASSERT_EQ(s.ind.size() % 3, 0u);
        // Must hold before the triangles are walked, since the indices are turned directly into
        // pointers into the positions.
        ASSERT_LT(*std::max_element(s.ind.begin(), s.ind.end()), n);
        for (size_t i = 0; i < n; ++i) {
            const float* p = &s.pos[i * 3];
            const float* q = &s.nor[i * 3];
            const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            // Vertices lie on a shell a little above the globe's radius of 10, with a tolerance of
            // 0.01 either way.
            ASSERT_NEAR(r, 10.02, 0.01) << "vertex " << i;
            // For a unit normal the quotient is the cosine of the angle between the normal and the
            // outward direction. Above 0.999 means within about 2.6 degrees.
            ASSERT_GT((p[0] * q[0] + p[1] * q[1] + p[2] * q[2]) / r, 0.999) << "normal " << i;
        }
        const auto d = Dir(c.lat, c.lng);
        bool hit = false;
        for (size_t t = 0; t < s.ind.size(); t += 3) {
            const float* a = &s.pos[s.ind[t] * 3];
            const float* b = &s.pos[s.ind[t + 1] * 3];
            const float* cc = &s.pos[s.ind[t + 2] * 3];
            double e1[3], e2[3], m[3];
            for (int k = 0; k < 3; ++k) e1[k] = b[k] - a[k], e2[k] = cc[k] - a[k], m[k] = (a[k] + b[k] + cc[k]) / 3;
            // The cross product of two edges, taken against the direction to the triangle's
            // middle. It is positive when the corners run counterclockwise seen from outside;
            // swapping two indices turns the sign.
            const double out = (e1[1] * e2[2] - e1[2] * e2[1]) * m[0] + (e1[2] * e2[0] - e1[0] * e2[2]) * m[1] +
                               (e1[0] * e2[1] - e1[1] * e2[0]) * m[2];
            // Faces point away from the globe, and no triangle is so large that it dips into it.
            ASSERT_GT(out, 0.0) << "triangle " << t / 3 << " faces inwards";
            // A flat face sags below the sphere between its corners. With corners at 10.02, a
            // triangle whose corners are about 3.6 degrees from its middle already touches 10.0
            // there, so larger faces have to be split.
            ASSERT_GT(std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]), 10.0) << "triangle " << t / 3;
            hit = hit || RayHits(d, a, b, cc);
        }
        if (!hit) {
            // A capital on the coast may lie just off the 1:50m coastline.
            double nearest = 180;
            for (size_t i = 0; i < n; ++i) {
                const float* p = &s.pos[i * 3];
                // Vertices may lie slightly beyond 10.02, which can push the quotient above 1. The
                // cap in the next line keeps std::acos from returning NaN. The distance is to the
                // nearest vertex, not to the nearest edge.
                const double cosA = (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / 10.02;
                nearest = std::min(nearest, std::acos(std::min(1.0, cosA)) * 180 / std::numbers::pi);
            }
            EXPECT_LT(nearest, 0.25) << "the capital is neither on the shape nor at its coast";
        }
    }

    for (auto* rec : Countries()) {
        const Country& c = table.at(Str(rec->modelUrl));
        SCOPED_TRACE(c.key);
        const std::string png = ReadFile(kContent / "pictures/countrytex" / (c.key + ".png"));
        int w = 0, h = 0, comp = 0;
        stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                            &w, &h, &comp, 4);
        ASSERT_NE(px, nullptr) << "overlay does not decode";
        EXPECT_EQ(w, 2 * h);
        auto alphaAround = [&](double lat, double lng, int reach) {
            // On a 2048 x 1024 picture, latitude 45 and longitude 0 give column 1024 and row 256.
            const int col = static_cast<int>(std::floor((lng + 180) / 360 * w));
            const int row = static_cast<int>(std::floor((90 - lat) / 180 * h));
            int best = 0;
            // Rows are clamped because the picture ends at the poles, while columns wrap around
            // because its left and right edges meet: column -1 is read from w - 1.
            for (int y = std::max(0, row - reach); y <= std::min(h - 1, row + reach); ++y)
                for (int x = col - reach; x <= col + reach; ++x)
                    best = std::max<int>(best, px[(y * w + ((x % w + w) % w)) * 4 + 3]);
            return best;
        };
        // Searches a block of 5 x 5 pixels, so a capital that falls just beside the drawn edge
        // still counts as lit.
        EXPECT_GT(alphaAround(c.lat, c.lng, 2), 0) << "capital not lit";
        // The opposite point of the globe must be dark, tested on a single pixel. Its longitude
        // may exceed 180, for example 116 + 180 = 296, and the column wrapping brings it back into
        // the picture.
        EXPECT_EQ(alphaAround(-c.lat, c.lng + 180, 0), 0) << "antipode lit";
        size_t lit = 0;
        // Counts pixels with any opacity at all, so even a faint veil over the picture adds up and
        // breaks the one-tenth limit.
        for (int i = 0; i < w * h; ++i) lit += px[i * 4 + 3] > 0;
        EXPECT_LT(lit, static_cast<size_t>(w) * h / 10) << "most of the picture lit";
        stbi_image_free(px);
    }
}

}  // namespace
