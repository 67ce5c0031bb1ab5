/*
 * Covers the two sources of settings: flags taken off the command line and a JSON file that may
 * hold comments. TakeCommandLineFlags edits argc and argv in place, so the tests rebuild a
 * writable, null-terminated argv for each row and then compare what is left with what was taken.
 * Both parsers report failure through their return value and an error string, and the tests check
 * that the text names the flag or file at fault.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/platform/SettingsFile.h"
#include "tests/engine/platform/TempFolder.h"

using namespace engine;

namespace {

// The false marks a flag that takes no value, so in "--fullscreen x" the x stays behind as an
// ordinary argument.
constexpr CommandLineFlag kFlags[] = {{"--config"}, {"--size"}, {"--fullscreen", false}};

TEST(CommandLineFlags, TakesItsFlagsAndLeavesTheRestInOrder) {
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> rest;  // after the program name
        CommandLineValues values;
    } cases[] = {
        {{"p", "--frames", "3"}, {"--frames", "3"}, {}},
        {{"p", "--config", "a.json", "--headless"}, {"--headless"}, {{"--config", "a.json"}}},
        {{"p", "--size=800x600", "--fullscreen", "x"}, {"x"}, {{"--size", "800x600"}, {"--fullscreen", ""}}},
        // Only the exact name or name= is the flag; a longer word is someone else's.
        {{"p", "--configure", "--config-dir", "d", "--sizes"}, {"--configure", "--config-dir", "d", "--sizes"}, {}},
        // A flag's value may look like a flag; a repeated flag keeps its last value.
        {{"p", "--config", "--size", "--config=b.json"}, {}, {{"--config", "b.json"}}},
    };
    for (const auto& c : cases) {
        // argv points into these strings, so the copy must stay alive and unresized until the
        // checks are done.
        std::vector<std::string> args = c.args;
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = int(args.size());
        CommandLineValues values;
        std::string error;
        ASSERT_TRUE(TakeCommandLineFlags(argc, argv.data(), kFlags, values, error)) << error;
        // argc has been lowered by the call. For "p --config a.json --headless" it goes from 4 to
        // 2, leaving "p" and "--headless".
        std::vector<std::string> rest(argv.begin() + 1, argv.begin() + argc);
        EXPECT_EQ(rest, c.rest);
        // The terminating null has to move down with the shortened list, because code may walk
        // argv up to it instead of counting.
        EXPECT_EQ(argv[argc], nullptr);
        EXPECT_EQ(values, c.values);
    }
    // The first row ends before the value that --size needs; the second gives a value to a flag
    // that takes none.
    for (std::vector<std::string> bad :
         {std::vector<std::string>{"p", "--size"}, std::vector<std::string>{"p", "--fullscreen=yes"}}) {
        std::vector<char*> argv;
        for (auto& a : bad) argv.push_back(a.data());
        argv.push_back(nullptr);
        int argc = int(bad.size());
        CommandLineValues values;
        std::string error;
        EXPECT_FALSE(TakeCommandLineFlags(argc, argv.data(), kFlags, values, error)) << bad.back();
        // The name is cut at '=', so "--fullscreen=yes" is looked up as "--fullscreen". With no
        // '=' find returns npos and substr keeps the whole word.
        EXPECT_NE(error.find(bad.back().substr(0, bad.back().find('='))), std::string::npos) << error;
    }
}

TEST(SettingsFile, ReadsOneObjectWithCommentsAndNamesTheFileOnErrors) {
    std::string error;
    auto doc = SettingsFile::Parse("// by hand\n{ /* a */ \"a\": 1, \"b\": {\"c\": true} }", error);
    ASSERT_TRUE(doc) << error;
    ASSERT_EQ(doc->Members().size(), 2u);
    EXPECT_TRUE(doc->Get("b")->Get("c")->AsBool());

    // An array is valid JSON, but settings need names, so any root other than an object is
    // refused.
    EXPECT_FALSE(SettingsFile::Parse("[1, 2]", error));
    EXPECT_NE(error.find("object"), std::string::npos) << error;

    platform_test::TempFolder dir;
    const auto file = dir.Path() / "site.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before Load
    // reads it. The value after "b" is left out to cause a syntax error.
    std::ofstream(file) << "{\n  \"a\": 1,\n  \"b\": \n}";
    EXPECT_FALSE(SettingsFile::Load(file, error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_NE(error.find("line"), std::string::npos) << error;
    EXPECT_FALSE(SettingsFile::Load(dir.Path() / "missing.json", error));
    EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
}

}  // namespace
