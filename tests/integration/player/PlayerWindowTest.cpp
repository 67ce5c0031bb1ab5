// The player opens its window from the view's settings: the size and full-screen choice of
// globe.json, with --size and --fullscreen over them. Run headless, the offscreen picture has
// the window's size, which the screenshot shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct PlayerRun {
    int status = -1;
    std::string output;
};

PlayerRun RunPlayer(const std::string& args) {
    PlayerRun r;
    std::string cmd = std::string(GLOBE_PLAYER) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    r.status = pclose(p);
    return r;
}

// Width and height from a PNG's header chunk; 0 x 0 when the file is not there or not a PNG.
std::pair<int, int> PngSize(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char h[24] = {};
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
    auto be = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
    return {be(16), be(20)};
}

TEST(PlayerWindow, OpensAtTheConfiguredSizeWithTheFlagsOverTheFile) {
    const struct {
        const char* name;
        const char* file;
        const char* flags;
        int width, height;
        bool fullScreen;
    } cases[] = {
        {"file", R"({"window": {"width": 320, "height": 200}})", "", 320, 200, false},
        {"file full screen", R"({"window": {"width": 320, "height": 200}, "fullScreen": true})", "", 320, 200, true},
        {"flags over file", R"({"window": {"width": 320, "height": 200}, "fullScreen": false})",
         "--size 256x160 --fullscreen", 256, 160, true},
    };
    const fs::path dir = fs::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" / "player-window";
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path config = dir / (std::string(c.name) + ".json");
        const fs::path shot = dir / (std::string(c.name) + ".png");
        std::ofstream(config) << c.file;
        PlayerRun r =
            RunPlayer("--headless --fast --frames 1 --scene EmptyScene --data-dir \"" + (dir / "data").string() +
                      "\" --config \"" + config.string() + "\" --screenshot \"" + shot.string() + "\" " + c.flags);
        const std::string expected = "window: " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                                     ", full screen: " + (c.fullScreen ? "yes" : "no");
        EXPECT_NE(r.output.find(expected), std::string::npos) << r.output;
        if (r.output.find("there is no GL context") != std::string::npos)
            GTEST_SKIP() << "no GL ES 3 context here: the picture's size cannot be checked";
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(PngSize(shot), std::make_pair(c.width, c.height)) << r.output;
    }
}

}  // namespace
