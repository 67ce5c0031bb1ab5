/*
 * Checks how settings are read from JSON text, a config file and command-line flags, and how they
 * then reach the web client, the location service, the asset catalog and the request addresses.
 * Cases that need loaded settings write a config file, pass the flags to TakeArgs and then call
 * LoadCurrent, which lays the flags over the file. The result is process-wide state, so a case
 * loads its own settings before it looks at a service that depends on them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/content/EarthWebRequest.h"
#include "app/main/ViewSettings.h"
#include "engine/assets/Assets.h"
#include "engine/core/Log.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Location.h"
#include "tests/engine/assets/AssetTestServer.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// An empty folder of this test case's own.
fs::path Scratch(const char* name) {
    // The running test's name is part of the path, so two cases never share a folder. A second
    // call with the same name in one test wipes what the first one left, which is how the table
    // loops get a fresh config file each round.
    fs::path dir = fs::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" / "view-settings" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// An argument list that TakeArgs may shorten, as main's argv.
struct Args {
    explicit Args(std::vector<std::string> a) : args(std::move(a)) {
        // argv points into the strings held by args, so args must not be changed or resized
        // afterwards, and a copied Args would still point at the strings of its source.
        for (auto& s : args) argv.push_back(s.data());
        // Like main's argv, the list ends with a null pointer that argc does not count: two
        // arguments give argc 2 and three entries.
        argv.push_back(nullptr);
        argc = int(args.size());
    }
    std::vector<std::string> args;
    std::vector<char*> argv;
    int argc;
};

// The settings the player would run with: `file` as its globe.json and `flags` after the
// program name.
ViewSettings LoadWith(const std::string& fileText, std::vector<std::string> flags) {
    fs::path file = Scratch("config") / "globe.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before LoadCurrent has to read it.
    std::ofstream(file) << fileText;
    flags.insert(flags.begin(), {"globe", "--config", file.string()});
    Args a(flags);
    std::string error;
    EXPECT_TRUE(ViewSettings::TakeArgs(a.argc, a.argv.data(), error)) << error;
    // TakeArgs removes what it consumes and lowers argc, so just the program name may be left.
    EXPECT_EQ(a.argc, 1) << "every flag here is a settings flag";
    // This has to follow TakeArgs, which is what tells it the config file and the overriding
    // flags. The settings are returned as a copy, so a later load does not change them.
    ViewSettings::LoadCurrent();
    return ViewSettings::Current();
}

// A wrong value costs its own setting and nothing more: Parse still returns true, the field keeps
// its default and the log names the key.
TEST(ViewSettings, ReadsEverySettingAndSkipsWrongOnes) {
    LogCapture log;
    ViewSettings c;
    std::string error;
    ASSERT_TRUE(ViewSettings::Parse(R"({
        // written by hand, so comments are allowed
        "contentBase": " https://content.test/ ",
        "categoryBase": "http://127.0.0.1:9000",
        "audioBase": "file:///opt/globe/audioAndlrc/",
        "catalogBase": "ftp://nope.test",
        "connectTimeout": 3.5, "stallTimeout": -1,
        "minBytesPerSecond": 0.5, "requestTimeout": 90, "configDeadline": "soon",
        "location": {"latitude": 39.9, "longitude": 116.4},
        "window": {"width": 800, "height": 20},
        "fullScreen": true,
        "hostPlayerClass": "com.example.host.Player", "hostActivityField": "2nd",
        "colour": "blue"
    })",
                                    c, error))
        << error;
    // Spaces around an address and the slash at its end are dropped, so a path that starts with a
    // slash can be appended directly.
    EXPECT_EQ(c.contentBase, "https://content.test");
    EXPECT_EQ(c.categoryBase, "http://127.0.0.1:9000");
    EXPECT_EQ(c.audioBase, "file:///opt/globe/audioAndlrc");
    EXPECT_EQ(c.catalogBase, "");
    EXPECT_DOUBLE_EQ(c.timeouts.connectSeconds, 3.5);
    EXPECT_DOUBLE_EQ(c.timeouts.stallSeconds, 20.0);
    EXPECT_DOUBLE_EQ(c.timeouts.minBytesPerSecond, 1024.0);
    EXPECT_DOUBLE_EQ(c.timeouts.requestSeconds, 90.0);
    EXPECT_DOUBLE_EQ(c.configDeadline, 4.0);
    EXPECT_TRUE(c.hasLocation);
    EXPECT_DOUBLE_EQ(c.latitude, 39.9);
    // The height of 20 is refused and takes the valid width of 800 with it: the window size is
    // accepted as a pair or not at all.
    EXPECT_EQ(c.windowWidth, 1280);
    EXPECT_TRUE(c.fullScreen);
    EXPECT_EQ(c.hostPlayerClass, "com/example/host/Player") << "dots become the JNI form";
    EXPECT_EQ(c.hostActivityField, "currentActivity") << "a name Java cannot have keeps the default";
    EXPECT_TRUE(log.ContainsError("hostActivityField"));
    EXPECT_TRUE(log.ContainsError("catalogBase"));
    EXPECT_TRUE(log.ContainsError("stallTimeout"));
    EXPECT_TRUE(log.ContainsError("minBytesPerSecond"));
    EXPECT_TRUE(log.ContainsError("configDeadline"));
    EXPECT_TRUE(log.ContainsError("window"));
    EXPECT_TRUE(log.Contains("colour"));

    // Text that is not a JSON object, or that breaks off, makes Parse return false and leaves the
    // settings passed in as they were.
    ViewSettings untouched;
    untouched.contentBase = "https://kept.test";
    EXPECT_FALSE(ViewSettings::Parse("[1]", untouched, error));
    EXPECT_FALSE(ViewSettings::Parse("{ \"contentBase\": ", untouched, error));
    EXPECT_EQ(untouched.contentBase, "https://kept.test");
}

TEST(ViewSettings, FlagsAreTakenOutOfTheArgumentsAndOverrideTheFile) {
    fs::path file = Scratch("config") / "site.json";
    std::ofstream(file) << R"({"contentBase": "https://file.test", "audioBase": "https://file.test/audioAndlrc",
                              "connectTimeout": 2, "stallTimeout": 4, "minBytesPerSecond": 256,
                              "requestTimeout": 60, "configDeadline": 1.5})";

    // Both spellings are mixed here, --flag=value and --flag value. Of the nine arguments five
    // belong to the settings (--config and its path, --content-base, --catalog-base and its
    // address), which leaves four in their old order.
    Args a({"globe", "--headless", "--config", file.string(), "--content-base=http://127.0.0.1:8765/", "--frames", "3",
            "--catalog-base", "http://127.0.0.1:8765/catalog"});
    std::string error;
    ASSERT_TRUE(ViewSettings::TakeArgs(a.argc, a.argv.data(), error)) << error;
    ASSERT_EQ(a.argc, 4);
    EXPECT_STREQ(a.argv[1], "--headless");
    EXPECT_STREQ(a.argv[2], "--frames");
    EXPECT_STREQ(a.argv[3], "3");
    // The closing null pointer moves down with the arguments, so code that walks argv up to null
    // also stops in the right place.
    EXPECT_EQ(a.argv[4], nullptr);

    LogCapture log;
    ViewSettings::LoadCurrent();
    const ViewSettings& c = ViewSettings::Current();
    // One address for each source: the flag wins over the file, the file counts where no flag is
    // given, and an address set by neither stays empty.
    EXPECT_EQ(c.contentBase, "http://127.0.0.1:8765");
    EXPECT_EQ(c.audioBase, "https://file.test/audioAndlrc");
    EXPECT_EQ(c.catalogBase, "http://127.0.0.1:8765/catalog");
    EXPECT_EQ(c.categoryBase, "");
    // LoadCurrent also hands the timeouts to the shared web client, so they are read back from
    // there and not from the settings.
    EXPECT_DOUBLE_EQ(WebClient::Default().timeouts().connectSeconds, 2.0);
    EXPECT_DOUBLE_EQ(WebClient::Default().timeouts().stallSeconds, 4.0);
    EXPECT_DOUBLE_EQ(WebClient::Default().timeouts().minBytesPerSecond, 256.0);
    EXPECT_DOUBLE_EQ(WebClient::Default().timeouts().requestSeconds, 60.0);
    EXPECT_DOUBLE_EQ(c.configDeadline, 1.5);
    EXPECT_TRUE(log.Contains(file.string()));

    // In order: a flag without its value, an address without a scheme, a size with one number, a
    // size that is too small, and a switch given a value it does not take.
    for (std::vector<std::string> bad :
         {std::vector<std::string>{"globe", "--audio-base"},
          std::vector<std::string>{"globe", "--category-base", "content.test"},
          std::vector<std::string>{"globe", "--size", "1280"}, std::vector<std::string>{"globe", "--size=20x20"},
          std::vector<std::string>{"globe", "--fullscreen=no"}}) {
        Args b(bad);
        EXPECT_FALSE(ViewSettings::TakeArgs(b.argc, b.argv.data(), error)) << bad.back();
        // The error must name the flag. The part before '=' is what is searched for, so
        // --size=20x20 gives --size; without '=' find returns npos and substr keeps the whole
        // flag.
        EXPECT_NE(error.find(bad[1].substr(0, bad[1].find('='))), std::string::npos) << error;
    }
}

TEST(ViewSettings, TheWindowComesFromTheFileAndTheFlagsOverrideIt) {
    // The last three columns are the expected outcome. Without any setting the window is 1280 by
    // 720 and not full screen; --size replaces both numbers of the file, and --fullscreen wins
    // even over a false in the file.
    const struct {
        const char* file;
        std::vector<std::string> flags;
        int width, height;
        bool fullScreen;
    } cases[] = {
        {"{}", {}, 1280, 720, false},
        {R"({"window": {"width": 800, "height": 600}, "fullScreen": true})", {}, 800, 600, true},
        {R"({"window": {"width": 800, "height": 600}})", {"--size", "1024x768"}, 1024, 768, false},
        {R"({"window": {"width": 800, "height": 600}, "fullScreen": false})", {"--fullscreen"}, 800, 600, true},
        {"{}", {"--size=640x480", "--fullscreen"}, 640, 480, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.flags.empty() ? "" : " " + c.flags[0]));
        ViewSettings s = LoadWith(c.file, c.flags);
        EXPECT_EQ(s.windowWidth, c.width);
        EXPECT_EQ(s.windowHeight, c.height);
        EXPECT_EQ(s.fullScreen, c.fullScreen);
    }
}

TEST(ViewSettings, TheConfiguredLocationIsWhatTheLocationServiceReports) {
    LoadWith(R"({"location": {"latitude": 31.23, "longitude": 121.47}})", {});
    LocationService& location = LocationService::Current();
    // The service must be started after LoadWith, since the position it reports comes from the
    // loaded settings. It is Running as soon as Start returns, so nothing is waited for.
    location.Start();
    EXPECT_EQ(location.status(), LocationStatus::Running) << ToString(location.status());
    ASSERT_TRUE(location.lastData());
    EXPECT_DOUBLE_EQ(location.lastData()->latitude, 31.23);
    EXPECT_DOUBLE_EQ(location.lastData()->longitude, 121.47);
}

TEST(ViewSettings, TheLocationFlagOverridesTheFileAndAWrongOneIsRefused) {
    const struct {
        const char* file;
        std::vector<std::string> flags;
        double latitude, longitude;
    } cases[] = {
        {"{}", {"--location", "39.9,116.4"}, 39.9, 116.4},
        {R"({"location": {"latitude": 31.23, "longitude": 121.47}})", {"--location=-33.9,151.2"}, -33.9, 151.2},
        {R"({"location": {"latitude": 31.23, "longitude": 121.47}})", {}, 31.23, 121.47},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.flags.empty() ? "" : " " + c.flags.back()));
        LoadWith(c.file, c.flags);
        LocationService& location = LocationService::Current();
        location.Start();
        // This stops the test before lastData is dereferenced, which holds nothing when the
        // service has failed.
        ASSERT_EQ(location.status(), LocationStatus::Running) << ToString(location.status());
        EXPECT_DOUBLE_EQ(location.lastData()->latitude, c.latitude);
        EXPECT_DOUBLE_EQ(location.lastData()->longitude, c.longitude);
        // The service is shared by all rounds, so it is stopped here and the next round's Start
        // takes up the new position.
        location.Stop();
    }
    // In order: no longitude, latitude beyond 90, longitude beyond 180, words for numbers, text
    // after the second number, and an empty latitude.
    for (const char* bad : {"39.9", "91,0", "0,181", "north,east", "39.9,116.4x", ",116.4"}) {
        Args b({"globe", "--location", bad});
        std::string error;
        EXPECT_FALSE(ViewSettings::TakeArgs(b.argc, b.argv.data(), error)) << bad;
        EXPECT_NE(error.find("--location"), std::string::npos) << error;
    }
}

TEST(ViewSettings, WithoutALocationTheLocationServiceFails) {
    // A valid file that sets something else: without a position the service ends in Failed and has
    // no data, and does not fall back to a made-up place.
    LoadWith(R"({"contentBase": "http://127.0.0.1:9"})", {});
    LocationService& location = LocationService::Current();
    location.Start();
    EXPECT_EQ(location.status(), LocationStatus::Failed) << ToString(location.status());
    EXPECT_FALSE(location.lastData());
}

TEST(ViewSettings, TheCatalogAddressReachesTheAssetCatalog) {
    fs::path remote = Scratch("remote");
    // The served folder holds the hash file alone, so the update check below has to succeed
    // without fetching a catalog.
    std::ofstream(remote / "catalog.hash") << std::string(64, 'a');
    assets_test::FolderServer server(remote);
    // The asset state is process-wide, so it is reset before the settings are loaded and again at
    // the end, and the cache goes to a folder of this test's own.
    Assets::Reset();
    Assets::SetCacheFolder(Scratch("cache"));

    // The slash added after the server's address must be gone again in RemoteAddress.
    LoadWith(R"({"catalogBase": ")" + server.Base() + R"(/"})", {});
    EXPECT_EQ(Assets::RemoteAddress(), server.Base());
    auto check = Assets::CheckForCatalogUpdates();
    check.WaitForCompletion();
    ASSERT_TRUE(check.Succeeded()) << check.Error();
    EXPECT_EQ(server.Requests("catalog.hash"), 1) << "the catalog asked the configured address";
    Assets::Reset();
}

TEST(ViewSettings, TheCategoryAddressIsWhereTheCategoryEndpointsAreAsked) {
    // Two different hosts show which address is used for which call. The /api part of the category
    // address is kept, and the dropped end slash avoids a double one.
    LoadWith(R"({"contentBase": "http://content.test/", "categoryBase": "https://category.test/api/"})", {});
    EXPECT_EQ(EarthWebRequest::CategoryUrl("/learning/earth/getCategoryList"),
              "https://category.test/api/learning/earth/getCategoryList");
    EXPECT_EQ(EarthWebRequest::ServiceUrl("/qvrmonew/explore/get3DList"),
              "http://content.test/qvrmonew/explore/get3DList");

    LoadWith("{}", {"--category-base", "http://127.0.0.1:9000"});
    EXPECT_EQ(EarthWebRequest::CategoryUrl("/learning/earth/getExploreContentBySearch"),
              "http://127.0.0.1:9000/learning/earth/getExploreContentBySearch");

    // Current returns a reference, so this assignment puts the defaults back for the whole
    // process. Without a base the result is an empty string, not a bare path.
    ViewSettings::Current() = ViewSettings();
    EXPECT_EQ(EarthWebRequest::CategoryUrl("/learning/earth/getCategoryList"), "") << "no service, no address";
}

}  // namespace
