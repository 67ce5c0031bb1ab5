/*
 * Checks how Paths picks the writable and packaged data folders and builds paths below them. The
 * writable folder comes from an override or else from the environment, and is created when asked
 * for. Both overrides are process-wide, as is the environment, so the fixture clears the former
 * after each of its tests and ScopedEnv puts the latter back. Without that, the result of one test
 * would depend on which ran before it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "tests/engine/platform/TempFolder.h"

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::Paths;
using platform_test::TempFolder;
using platform_test::WriteFile;

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; the tests pass
    // literals. The old value is copied, since a later setenv may invalidate what getenv returned.
    ScopedEnv(const char* name, const char* value) : _name(name) {
        if (const char* old = std::getenv(name)) _old = old;
        // Null unsets the variable while "" sets it to an empty value. The table below needs both,
        // as they reach the HOME fallback by different routes.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (_old)
            ::setenv(_name, _old->c_str(), 1);
        else
            ::unsetenv(_name);
    }

private:
    const char* _name;
    std::optional<std::string> _old;
};

// Leaves the process-wide folders as the next test expects them.
class PathsTest : public ::testing::Test {
protected:
    // An empty path drops the override, so the folder is worked out from its defaults again.
    void TearDown() override {
        Paths::SetWritableDataDir({});
        Paths::SetPackagedDataDir({});
    }
};

}  // namespace

TEST_F(PathsTest, DefaultWritableFolderFollowsXdgThenHome) {
    const struct {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/x/data", "/home/kid", "/x/data/globe-view"},
        {nullptr, "/home/kid", "/home/kid/.local/share/globe-view"},
        {"", "/home/kid", "/home/kid/.local/share/globe-view"},
        {"relative/dir", "/home/kid", "/home/kid/.local/share/globe-view"},  // not absolute: ignored
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(Paths::DefaultWritableDataDir(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
    // With neither variable set the parent folder is left open, and only the last component is
    // checked.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(Paths::DefaultWritableDataDir().filename(), "globe-view");
}

TEST_F(PathsTest, WritableFolderIsCreatedOnFirstUseAndOverridable) {
    TempFolder tmp;
    ScopedEnv xdg("XDG_DATA_HOME", (tmp / "xdg").c_str());
    EXPECT_FALSE(fs::exists(tmp / "xdg"));
    EXPECT_EQ(Paths::WritableDataDir(), tmp / "xdg" / "globe-view");
    EXPECT_TRUE(fs::is_directory(tmp / "xdg" / "globe-view"));

    // The override is used as given, with no "globe-view" added, unlike the folder taken from
    // XDG_DATA_HOME.
    Paths::SetWritableDataDir(tmp / "override" / "deep");
    EXPECT_EQ(Paths::Writable("cache/a.bin"), tmp / "override" / "deep" / "cache" / "a.bin");
    EXPECT_TRUE(fs::is_directory(tmp / "override" / "deep"));

    // Removed behind our back: made again on the next use.
    fs::remove_all(tmp / "override");
    // Called for its effect alone: the override is still remembered, and asking for the folder
    // recreates it with its parents.
    Paths::WritableDataDir();
    EXPECT_TRUE(fs::is_directory(tmp / "override" / "deep"));
}

TEST_F(PathsTest, UncreatableWritableFolderIsReportedOnce) {
    TempFolder tmp;
    WriteFile(tmp / "plain", "x");
    // A regular file blocks both rows, first as the folder itself and then as its parent. Two
    // calls give one record, and setting another folder allows a new report, so the second row
    // gets its own.
    for (const fs::path& dir : {tmp / "plain", tmp / "plain" / "sub"}) {
        LogCapture log;
        Paths::SetWritableDataDir(dir);
        EXPECT_EQ(Paths::WritableDataDir(), dir);
        EXPECT_EQ(Paths::WritableDataDir(), dir);
        ASSERT_EQ(log.Records().size(), 1u) << log.Joined();
        EXPECT_EQ(log.Records()[0].level, engine::LogLevel::Error);
        EXPECT_NE(log.Records()[0].text.find(dir.string()), std::string::npos);
    }
}

TEST_F(PathsTest, PackagedFolderIsSetOrFoundInTheBuildTree) {
    // equivalent() compares the files on disk, so a different spelling of the same folder still
    // passes.
    EXPECT_TRUE(fs::equivalent(Paths::PackagedDataDir(), GLOBE_TEST_DATA_DIR));
    EXPECT_TRUE(fs::equivalent(Paths::BesidePackagedData("site.json").parent_path(), GLOBE_TEST_SOURCE_DIR));

    Paths::SetPackagedDataDir("/opt/globe/data/");
    EXPECT_EQ(Paths::PackagedDataDir(), fs::path("/opt/globe/data/"));
    EXPECT_EQ(Paths::Packaged("scenes/Earth1.1.json"), fs::path("/opt/globe/data/scenes/Earth1.1.json"));
    // The trailing slash matters here: parent_path() of "/opt/globe/data/" is "/opt/globe/data",
    // which would put site.json inside the data folder instead of beside it.
    EXPECT_EQ(Paths::BesidePackagedData("site.json"), fs::path("/opt/globe/site.json"));
}

// The plain path operator / would not do: "/d" / "/a" gives "/a", because an absolute right side
// replaces the left, and "/d" / "" gives "/d/", which is not equal to "/d".
TEST(PathsJoin, LeadingSlashesExtendTheFolder) {
    const struct {
        const char* base;
        const char* relative;
        const char* expected;
    } cases[] = {
        {"/d", "a/b.json", "/d/a/b.json"},
        {"/d/", "a", "/d/a"},
        {"/d", "/a", "/d/a"},
        {"/d", "//a", "/d/a"},
        {"/d", "", "/d"},
        {"rel", "x", "rel/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(Paths::Join(c.base, c.relative), fs::path(c.expected)) << c.relative;
}
