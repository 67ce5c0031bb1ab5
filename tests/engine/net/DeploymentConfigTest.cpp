/*
 * Checks the two ways settings reach DeploymentConfig: JSON text through Parse, and command-line
 * flags through TakeArgs. The second test follows the order the code needs, TakeArgs, then
 * LoadCurrent, then Current to read the merged result. LoadCurrent also sets the timeouts of the
 * shared WebClient::Default, and nothing here puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Log.h"
#include "engine/net/DeploymentConfig.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"

using namespace engine;

namespace {

TEST(DeploymentConfig, ReadsEverySettingAndSkipsWrongOnes) {
    LogCapture log;
    DeploymentConfig c;
    std::string error;
    ASSERT_TRUE(DeploymentConfig::Parse(R"({
        // written by hand, so comments are allowed
        "contentBase": " https://content.test/ ",
        "categoryBase": "http://127.0.0.1:9000",
        "audioBase": "file:///opt/globe/audioAndlrc/",
        "catalogBase": "ftp://nope.test",
        "connectTimeout": 3.5, "stallTimeout": -1,
        "location": {"latitude": 39.9, "longitude": 116.4},
        "window": {"width": 800, "height": 20},
        "fullScreen": true,
        "colour": "blue"
    })",
                                        c, error))
        << error;
    EXPECT_EQ(c.contentBase, "https://content.test");
    EXPECT_EQ(c.categoryBase, "http://127.0.0.1:9000");
    EXPECT_EQ(c.audioBase, "file:///opt/globe/audioAndlrc");
    // A refused value leaves its field at the default instead of failing Parse: ftp leaves the
    // base empty, and -1 leaves the stall timeout at 20.
    EXPECT_EQ(c.catalogBase, "");
    EXPECT_DOUBLE_EQ(c.connectTimeoutSeconds, 3.5);
    EXPECT_DOUBLE_EQ(c.stallTimeoutSeconds, 20.0);
    EXPECT_TRUE(c.hasLocation);
    EXPECT_DOUBLE_EQ(c.latitude, 39.9);
    // The window counts as a pair: height 20 is refused, so width 800 is dropped with it and 1280
    // stays.
    EXPECT_EQ(c.windowWidth, 1280);
    EXPECT_TRUE(c.fullScreen);
    EXPECT_TRUE(log.ContainsError("catalogBase"));
    EXPECT_TRUE(log.ContainsError("stallTimeout"));
    EXPECT_TRUE(log.ContainsError("window"));
    EXPECT_TRUE(log.Contains("colour"));

    // One text is valid JSON but not an object, the other stops before its value; both fail and
    // leave a field set earlier alone.
    DeploymentConfig untouched;
    untouched.contentBase = "https://kept.test";
    EXPECT_FALSE(DeploymentConfig::Parse("[1]", untouched, error));
    EXPECT_FALSE(DeploymentConfig::Parse("{ \"contentBase\": ", untouched, error));
    EXPECT_EQ(untouched.contentBase, "https://kept.test");
}

TEST(DeploymentConfig, FlagsAreTakenOutOfTheArgumentsAndOverrideTheFile) {
    std::filesystem::path dir = std::filesystem::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" / "net-config";
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / "site.json";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // LoadCurrent reads it.
    std::ofstream(file) << R"({"contentBase": "https://file.test", "audioBase": "https://file.test/audioAndlrc",
                              "connectTimeout": 2, "stallTimeout": 4})";

    std::string fileArg = file.string();
    std::vector<std::string> args = {"globe",
                                     "--headless",
                                     "--config",
                                     fileArg,
                                     "--content-base=http://127.0.0.1:8765/",
                                     "--frames",
                                     "3",
                                     "--catalog-base",
                                     "http://127.0.0.1:8765/catalog"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = int(args.size());
    std::string error;
    ASSERT_TRUE(DeploymentConfig::TakeArgs(argc, argv.data(), error)) << error;
    // Of nine arguments, --config and --catalog-base take two each and --content-base= takes one,
    // so 9 - 5 = 4 remain, in order, with the null moved up behind them.
    ASSERT_EQ(argc, 4);
    EXPECT_STREQ(argv[1], "--headless");
    EXPECT_STREQ(argv[2], "--frames");
    EXPECT_STREQ(argv[3], "3");
    EXPECT_EQ(argv[4], nullptr);

    LogCapture log;
    DeploymentConfig::LoadCurrent();
    const DeploymentConfig& c = DeploymentConfig::Current();
    // The flag beats the file's contentBase; audioBase was given no flag, so the file's value
    // stands.
    EXPECT_EQ(c.contentBase, "http://127.0.0.1:8765");
    EXPECT_EQ(c.audioBase, "https://file.test/audioAndlrc");
    EXPECT_EQ(c.catalogBase, "http://127.0.0.1:8765/catalog");
    EXPECT_EQ(c.categoryBase, "");
    EXPECT_DOUBLE_EQ(WebClient::Default().timeouts().connectSeconds, 2.0);
    EXPECT_DOUBLE_EQ(WebClient::Default().timeouts().stallSeconds, 4.0);
    EXPECT_TRUE(log.Contains(file.string()));

    // A flag without a value and a base without a scheme both fail. The loop copies each vector
    // because initializer_list elements are const, while argv needs writable characters.
    for (std::vector<std::string> bad : {std::vector<std::string>{"globe", "--audio-base"},
                                         std::vector<std::string>{"globe", "--category-base", "content.test"}}) {
        std::vector<char*> v;
        for (auto& a : bad) v.push_back(a.data());
        v.push_back(nullptr);
        int n = int(bad.size());
        EXPECT_FALSE(DeploymentConfig::TakeArgs(n, v.data(), error)) << bad.back();
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
