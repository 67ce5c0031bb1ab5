/*
 * Runs the two SaveCore switches against a real settings file: what the getters report, which
 * integer stands under each key, and what is left once the store has been opened again. The
 * fixture opens the default store on an emptied folder before each test body, so the one shared
 * SaveCore starts there without saved keys.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/startup/SaveCore.h"
#include "engine/platform/SettingsStore.h"

namespace fs = std::filesystem;
using engine::SettingsStore;

namespace {

// Points the program's settings store at a fresh folder of this test's own.
class SaveCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id together keep two tests, or two runs at the same time, out of
        // each other's folder.
        _folder = fs::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" / "startup_prefs" /
                  (std::string(info->name()) + "-" + std::to_string(::getpid()));
        fs::remove_all(_folder);
        SettingsStore::Open(_folder);
    }
    void TearDown() override {
        // With an error_code a failed removal does not throw, so cleaning up cannot fail a
        // finished test.
        std::error_code ec;
        fs::remove_all(_folder, ec);
    }
    // As after a restart of the view: the store is read back from its file.
    void Restart() { SettingsStore::Open(_folder); }

    fs::path _folder;
};

}  // namespace

TEST_F(SaveCoreTest, FreshInstallationHasBothSwitchesOn) {
    EXPECT_EQ(&SaveCore::Instance(), &SaveCore::Instance());
    EXPECT_TRUE(SaveCore::Instance().GetBgm());
    EXPECT_TRUE(SaveCore::Instance().GetSound());
    // The getters have just been called, so this also shows that reading a missing key does not
    // write its default.
    EXPECT_FALSE(SettingsStore::Default().HasKey("_keyBgm"));
    EXPECT_FALSE(SettingsStore::Default().HasKey("_keySound"));
}

TEST_F(SaveCoreTest, SwitchesStoreInvertedIntegersAndKeepTheKey) {
    const struct {
        const char* key;
        void (SaveCore::*set)(bool);
        bool (SaveCore::*get)();
        bool (SaveCore::*other)();
    } switches[] = {
        {"_keyBgm", &SaveCore::SetBgm, &SaveCore::GetBgm, &SaveCore::GetSound},
        {"_keySound", &SaveCore::SetSound, &SaveCore::GetSound, &SaveCore::GetBgm},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.key);
        SaveCore& core = SaveCore::Instance();
        (core.*s.set)(false);
        // Off is stored as 1 and on as 0; the fallback -1 is neither, so a missing key cannot pass
        // for a state.
        EXPECT_EQ(SettingsStore::Default().GetInt(s.key, -1), 1);
        EXPECT_FALSE((core.*s.get)());
        EXPECT_TRUE((core.*s.other)()) << "the two switches are independent";

        (core.*s.set)(true);
        EXPECT_TRUE(SettingsStore::Default().HasKey(s.key));
        EXPECT_EQ(SettingsStore::Default().GetInt(s.key, -1), 0);
        EXPECT_TRUE((core.*s.get)());
    }
}

TEST_F(SaveCoreTest, SwitchesSurviveARestart) {
    SaveCore::Instance().SetBgm(false);
    SaveCore::Instance().SetSound(true);
    Restart();
    EXPECT_FALSE(SaveCore::Instance().GetBgm());
    EXPECT_TRUE(SaveCore::Instance().GetSound());

    // The second round swaps both values, so a switch that merely came back to its default would
    // show in one of the rounds.
    SaveCore::Instance().SetBgm(true);
    SaveCore::Instance().SetSound(false);
    Restart();
    EXPECT_TRUE(SaveCore::Instance().GetBgm());
    EXPECT_FALSE(SaveCore::Instance().GetSound());
    EXPECT_EQ(SettingsStore::Default().GetInt("_keySound", -1), 1);
}
