/*
 * Tests a store of named integers kept in settings.json, both through SettingsStore and through
 * the FormatSettings and ParseSettings functions. A store loads its file when constructed and
 * writes on each change by way of a temporary file, so most tests change a value, open a second
 * store on the same path and see what reached the disk. Trouble falls into three kinds with
 * different outcomes: a damaged file is moved aside, an unreadable one is left alone and blocks
 * writing, and a failed write keeps the old file. In all three the values in memory stay usable
 * and the log tells what happened.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/platform/SettingsStore.h"
#include "tests/engine/platform/TempFolder.h"

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>
// The library is optional. Where it is present, an independent parser also confirms that the file
// is valid JSON.
#define GLOBE_HAVE_NLOHMANN 1
#endif

namespace fs = std::filesystem;
using engine::LogCapture;
using engine::SettingsStore;
using platform_test::ReadFile;
using platform_test::TempFolder;
using platform_test::WriteFile;

namespace {

// Directory iteration has no fixed order, so callers must search the result and not rely on which
// copy comes first.
std::vector<fs::path> DamagedCopies(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // rfind with position 0 can match only at the start, which makes it a prefix test that
        // does not scan the rest of the name.
        if (entry.path().filename().string().rfind("settings.json.damaged-", 0) == 0) found.push_back(entry.path());
    }
    return found;
}

}  // namespace

TEST(SettingsStore, ValuesPersistAcrossReopenIncludingDeletes) {
    TempFolder tmp;
    const fs::path file = tmp / "settings.json";
    {
        // The block destroys this store before the next one opens the file, so the values checked
        // below can only have come from disk.
        SettingsStore store(file);
        EXPECT_FALSE(store.HasKey("_keyBgm"));
        EXPECT_EQ(store.GetInt("_keyBgm", 7), 7);
        EXPECT_FALSE(fs::exists(file)) << "reading alone must not create the file";

        store.SetInt("_keyBgm", 1);
        store.SetInt("_keySound", 0);
        // Written as a subtraction because 2147483648 does not fit an int, so a plain -2147483648
        // would not have type int.
        store.SetInt("negative", -2147483647 - 1);
        store.SetInt("big", 2147483647);
        store.SetInt("gone", 5);
        store.DeleteKey("gone");
        // Deleting an unknown key must do nothing, and must not disturb the keys already stored.
        store.DeleteKey("never-there");
    }
    {
        SettingsStore store(file);
        EXPECT_EQ(store.GetInt("_keyBgm", 9), 1);
        // A stored 0 is still a stored value: HasKey is true, and GetInt returns 0 instead of the
        // default 9.
        EXPECT_TRUE(store.HasKey("_keySound"));
        EXPECT_EQ(store.GetInt("_keySound", 9), 0);
        EXPECT_EQ(store.GetInt("negative"), -2147483647 - 1);
        EXPECT_EQ(store.GetInt("big"), 2147483647);
        EXPECT_FALSE(store.HasKey("gone"));
        store.DeleteAll();
    }
    SettingsStore store(file);
    EXPECT_FALSE(store.HasKey("_keyBgm"));
    EXPECT_FALSE(fs::exists(tmp / "settings.json.tmp"));
}

TEST(SettingsStore, ArbitraryKeysRoundTripAndTheFileIsValidJson) {
    TempFolder tmp;
    const fs::path file = tmp / "settings.json";
    // Keys with control characters or a NUL are built with an explicit length. From a bare literal
    // "nul\0inside" would stop after "nul"; with length 10 the whole key is kept.
    const std::vector<std::string> keys = {
        "_keyBgm",
        "",
        "with \"quotes\"",
        "back\\slash",
        "line\nbreak\ttab\r",
        std::string("\x01\x1f", 2),
        std::string("nul\0inside", 10),
        "中文键",
        "🌍 globe",
        "/slash/",
        "{\"key\": 1}",
        "\\u0041",
    };
    {
        SettingsStore store(file);
        // Each key gets its own number, such as 101 for the empty key at index 1, so two keys that
        // collapsed into one would show up as a wrong value.
        for (std::size_t i = 0; i < keys.size(); ++i) store.SetInt(keys[i], int(i) + 100);
    }
    SettingsStore store(file);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(store.GetInt(keys[i], -1), int(i) + 100) << keys[i];
    EXPECT_FALSE(store.HasKey("A")) << "an escaped-looking key must not decode";
#ifdef GLOBE_HAVE_NLOHMANN
    nlohmann::json doc = nlohmann::json::parse(ReadFile(file));
    ASSERT_TRUE(doc.is_object());
    // Equal sizes show that no key was lost or written twice.
    EXPECT_EQ(doc.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(doc.at(keys[i]).get<int>(), int(i) + 100) << keys[i];
#endif
}

// Files written by every earlier version must keep loading, and this one writes the same bytes.
TEST(SettingsStore, TheFileKeepsItsLayoutByteForByte) {
    // The map orders its keys by byte value, and the file follows that order. The empty key comes
    // first and the Chinese one last, since its first byte is above every ASCII character.
    const std::map<std::string, int, std::less<>> values = {
        {"", 0},
        {"_keyBgm", 1},
        {"_keySound", -2147483647 - 1},
        {"q\"b\\s/\b\f\n\r\t\x01\x1f\x7f", 2147483647},
        {"中文键 \xF0\x9F\x8C\x8D", 3},
    };
    const std::string file =
        "{\n"
        "  \"\": 0,\n"
        "  \"_keyBgm\": 1,\n"
        "  \"_keySound\": -2147483648,\n"
        "  \"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\": 2147483647,\n"
        "  \"中文键 \xF0\x9F\x8C\x8D\": 3\n"
        "}\n";
    EXPECT_EQ(engine::FormatSettings(values), file);
    // An empty map takes a form of its own, with no line break between the braces.
    EXPECT_EQ(engine::FormatSettings({}), "{}\n");
    std::map<std::string, int, std::less<>> read;
    ASSERT_TRUE(engine::ParseSettings(file, read));
    EXPECT_EQ(read, values);
}

// A key that is not UTF-8 cannot be written as JSON; it must not make the whole file unreadable.
TEST(SettingsStore, AKeyThatIsNotUtf8CostsNoOtherSetting) {
    TempFolder tmp;
    const fs::path file = tmp / "settings.json";
    // Each statement opens a store, writes and closes it again. The second therefore loads the
    // first value and must write it back along with its own.
    SettingsStore(file).SetInt("_keyBgm", 1);
    SettingsStore(file).SetInt("bad\xFF", 2);

    LogCapture log;
    SettingsStore store(file);
    EXPECT_EQ(store.GetInt("_keyBgm"), 1);
    // The invalid byte 0xFF is stored as U+FFFD, whose UTF-8 form is EF BF BD. The value is then
    // found under the changed key.
    EXPECT_EQ(store.GetInt("bad\xEF\xBF\xBD"), 2);
    EXPECT_TRUE(DamagedCopies(tmp.Path()).empty());
    EXPECT_FALSE(log.ContainsError("settings")) << log.Joined();
}

TEST(SettingsStore, ParserAcceptsOnlyCompleteIntegerObjects) {
    struct Case {
        const char* text;
        bool ok;
    };
    // The accepted grammar is strict JSON narrowed to one flat object of 32-bit integers. Rows
    // come in pairs around a limit where possible: 2147483647 passes and 2147483648 does not. 1.0
    // and 1e3 are refused for their form although their values are whole, and half of a surrogate
    // pair is refused because it is no character.
    const Case cases[] = {
        {"{}", true},
        {" \n{ \"a\" : 1 , \"b\":-3 }\n", true},
        {"{\"\\u00e9\\ud83c\\udf0d\": 0}", true},
        {"{\"a\": 2147483647, \"b\": -2147483648}", true},
        {"", false},
        {"   ", false},
        {"{", false},
        {"{\"_keyBgm\": 1", false},
        {"{\"_keyBgm\": 1,", false},
        {"{\"_keyBgm\"", false},
        {"{\"_keyB", false},
        {"{\"a\": 1}}", false},
        {"{\"a\": 1} trailing", false},
        {"{\"a\": 1.5}", false},
        {"{\"a\": 1e3}", false},
        {"{\"a\": 01}", false},
        {"{\"a\": 2147483648}", false},
        {"{\"a\": -2147483649}", false},
        {"{\"a\": 99999999999999999999999}", false},
        {"{\"a\": \"1\"}", false},
        {"{\"a\": true}", false},
        {"{a: 1}", false},
        {"{\"a\": 1,}", false},
        {"{\"a\": 1 /* note */}", false},
        {"// note\n{\"a\": 1}", false},
        {"{\"a\": -0}", true},
        {"{\"a\": 1.0}", false},
        {"{\"bad\\q\": 1}", false},
        {"{\"\\ud83c\": 1}", false},
        {"{\"\\udf0d\": 1}", false},
        {"{\"raw\nnewline\": 1}", false},
        {"[1, 2]", false},
        {"\x89PNG\r\n\x1a\n", false},
    };
    for (const Case& c : cases) {
        // The map starts with an entry so that a parser which clears or fills it before finding
        // the error is caught.
        std::map<std::string, int, std::less<>> values{{"kept", 1}};
        EXPECT_EQ(engine::ParseSettings(c.text, values), c.ok) << c.text;
        if (!c.ok) {
            EXPECT_EQ(values.count("kept"), 1u) << "a failed parse must not touch the values: " << c.text;
        }
    }
    std::map<std::string, int, std::less<>> values;
    ASSERT_TRUE(engine::ParseSettings("{\"\\u00e9\\ud83c\\udf0d\": 4}", values));
    EXPECT_EQ(values.at("\xc3\xa9\xf0\x9f\x8c\x8d"), 4);
}

TEST(SettingsStore, LeftoverTemporaryFileIsIgnoredAndTheLastCompleteFileWins) {
    TempFolder tmp;
    const fs::path file = tmp / "settings.json";
    SettingsStore(file).SetInt("_keyBgm", 1);
    // An interrupted write: the new content never made it past the temporary file.
    WriteFile(tmp / "settings.json.tmp", "{\n  \"_keyBgm\": 0,\n  \"_keyS");

    LogCapture log;
    SettingsStore store(file);
    EXPECT_EQ(store.GetInt("_keyBgm", 5), 1);
    // Opening the store clears the leftover away, though nothing has been written yet.
    EXPECT_FALSE(fs::exists(tmp / "settings.json.tmp"));
    EXPECT_TRUE(DamagedCopies(tmp.Path()).empty());
    EXPECT_FALSE(log.ContainsError("settings")) << log.Joined();
}

TEST(SettingsStore, DamagedFileIsSetAsideNeverOverAnEarlierCopyAndDefaultsApply) {
    // The third entry needs its explicit length of 14, since a bare literal would end at the first
    // zero byte and repeat the empty case above it.
    const std::string damaged[] = {
        std::string("{\n  \"_keyBgm\": 1,\n  \"_keySo"),  // cut off mid-write
        std::string(""),                                  // zero length
        std::string("\x00\x00\x00\x00\xff\xfe garbage", 14),
        std::string("{\"_keyBgm\": 1.5}"),
    };
    // The folder is shared by all rounds on purpose: damaged copies pile up in it, and a copy name
    // used twice would overwrite an earlier one.
    TempFolder tmp;
    const fs::path file = tmp / "settings.json";
    std::vector<std::string> seen;
    for (const std::string& bytes : damaged) {
        WriteFile(file, bytes);
        LogCapture log;
        SettingsStore store(file);

        EXPECT_FALSE(store.HasKey("_keyBgm"));
        EXPECT_EQ(store.GetInt("_keyBgm", 0), 0);
        EXPECT_FALSE(fs::exists(file)) << "the damaged file is moved, not left to be overwritten";

        // Every round adds exactly one copy; the earlier copies keep their own bytes.
        std::vector<fs::path> copies = DamagedCopies(tmp.Path());
        // Copies number 1 in the first round and 4 in the last. This stops the test on a wrong
        // count, because the later checks rely on it.
        ASSERT_EQ(copies.size(), seen.size() + 1);
        std::vector<std::string> contents;
        for (const fs::path& copy : copies) contents.push_back(ReadFile(copy));
        for (const std::string& earlier : seen) {
            EXPECT_NE(std::find(contents.begin(), contents.end(), earlier), contents.end());
        }
        ASSERT_NE(std::find(contents.begin(), contents.end(), bytes), contents.end());
        seen.push_back(bytes);

        // One problem gives one record. It has to carry the path, the place of the damage and the
        // name of the copy, so that a user can find the old contents.
        ASSERT_EQ(log.Records().size(), 1u) << log.Joined();
        EXPECT_EQ(log.Records()[0].level, engine::LogLevel::Error);
        const std::string& line = log.Records()[0].text;
        EXPECT_NE(line.find(file.string()), std::string::npos) << line;
        EXPECT_NE(line.find("damaged (line "), std::string::npos) << "the message says where: " << line;
        bool namesCopy = false;
        for (const fs::path& copy : copies) namesCopy = namesCopy || line.find(copy.string()) != std::string::npos;
        EXPECT_TRUE(namesCopy) << line;

        // The store is usable again and writes a fresh file beside the copies.
        store.SetInt("_keySound", 1);
        // A second store reads the value while the first is still open, which shows that SetInt
        // writes at once and does not wait for the destructor.
        EXPECT_EQ(SettingsStore(file).GetInt("_keySound"), 1);
        fs::remove(file);
    }
}

TEST(SettingsStore, AFileThatCannotBeReadIsLeftInPlaceAndNeverWrittenOver) {
    // Root reads through permission bits, so the faults that hold for root too are a folder
    // where the file should be and a file whose read() fails with EIO (/proc/self/mem at
    // offset 0 is unmapped).
    enum class Fault { FolderInItsPlace, ReadFailsWithEio, NoReadPermission };
    const struct {
        const char* name;
        Fault fault;
        // The expected text in the log. The last two are the system's own messages for EIO and
        // EACCES.
        const char* reason;
    } cases[] = {
        {"folder in its place", Fault::FolderInItsPlace, "a folder is in its place"},
        {"read fails with EIO", Fault::ReadFailsWithEio, "Input/output error"},
        {"no read permission", Fault::NoReadPermission, "Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This skips one row only; the other two hold for root as well.
        if (c.fault == Fault::NoReadPermission && ::geteuid() == 0) continue;
        TempFolder tmp;
        const fs::path file = tmp / "settings.json";
        const std::string stored = "{\n  \"_keyBgm\": 1,\n  \"_keySound\": 1\n}\n";
        // What must be found again, byte for byte, after the run.
        auto snapshot = [&] {
            // Each row is compared by something that can be read. A folder is judged by the file
            // inside it and the link by its target, as reading through it fails. The file without
            // permission gives an empty string here and is compared at the end, once its mode is
            // restored.
            if (c.fault == Fault::FolderInItsPlace) return ReadFile(file / "inside");
            if (c.fault == Fault::ReadFailsWithEio) return fs::read_symlink(file).string();
            return std::string();
        };
        switch (c.fault) {
            case Fault::FolderInItsPlace:
                fs::create_directory(file);
                WriteFile(file / "inside", stored);
                break;
            case Fault::ReadFailsWithEio:
                // Replacing the path by a rename would swap the link for a regular file, and the
                // snapshot would notice.
                fs::create_symlink("/proc/self/mem", file);
                break;
            case Fault::NoReadPermission:
                WriteFile(file, stored);
                fs::permissions(file, fs::perms::none);
                break;
        }
        const std::string before = snapshot();

        LogCapture log;
        SettingsStore store(file);
        // Opening reports the problem once, before any change is made.
        EXPECT_EQ(log.CountContaining(std::string("cannot be read (") + c.reason), 1) << log.Joined();
        EXPECT_FALSE(store.HasKey("_keyBgm")) << "the defaults apply";

        store.SetInt("_keyBgm", 0);
        store.SetInt("_keySound", 0);
        EXPECT_EQ(store.GetInt("_keyBgm", 9), 0) << "a switch change stays in memory";
        // One message for each SetInt. The count is taken before Save is called, so it does not
        // depend on what Save logs.
        EXPECT_EQ(log.CountContaining("not writing " + file.string()), 2) << log.Joined();
        EXPECT_FALSE(store.Save());

        EXPECT_TRUE(DamagedCopies(tmp.Path()).empty()) << "not damaged, so not set aside";
        // symlink_status looks at the path itself. A plain exists() follows links and would report
        // a dangling one as absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(store.TempPath())));
        EXPECT_EQ(snapshot(), before);
        if (c.fault == Fault::NoReadPermission) {
            // Readable again, the next run finds the user's switches as they were.
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
            EXPECT_EQ(ReadFile(file), stored);
            EXPECT_EQ(SettingsStore(file).GetInt("_keyBgm"), 1);
        }
    }
}

TEST(SettingsStore, WriteFailureLogsKeepsTheValueInMemoryAndLeavesTheOldFile) {
    enum class Fault { FolderUnderAFile, DiskFull, ReadOnlyFolder };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {
        {"folder under a regular file", Fault::FolderUnderAFile},
        {"disk full", Fault::DiskFull},
        {"read-only folder", Fault::ReadOnlyFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Root writes through permission bits; the other cases cover the same path as root.
        if (c.fault == Fault::ReadOnlyFolder && ::geteuid() == 0) continue;
        // /dev/full is a Linux device on which every write fails with ENOSPC; where it does not
        // exist the row is skipped.
        if (c.fault == Fault::DiskFull && !fs::exists("/dev/full")) continue;
        TempFolder tmp;
        fs::path file = tmp / "settings.json";
        switch (c.fault) {
            case Fault::FolderUnderAFile:
                WriteFile(tmp / "blocker", "a file, not a folder");
                // The folder "sub" cannot be created below a regular file, so the write fails
                // before a temporary file can be opened.
                file = tmp / "blocker" / "sub" / "settings.json";
                break;
            case Fault::DiskFull:
                // Stores 1 while writing still works, so there is an old file to protect when the
                // later write of 0 fails.
                SettingsStore(file).SetInt("_keyBgm", 1);
                break;
            case Fault::ReadOnlyFolder:
                file = tmp / "ro" / "settings.json";
                // The store creates the "ro" folder itself, so the permissions can be taken away
                // only after this write. Read and execute remain: the file can still be loaded,
                // but nothing can be created beside it.
                SettingsStore(file).SetInt("_keyBgm", 1);
                fs::permissions(tmp / "ro", fs::perms::owner_read | fs::perms::owner_exec);
                break;
        }
        // Empty for the first row, where no file can exist. The last check in the loop uses this
        // to skip that row.
        const std::string before = fs::exists(file) ? ReadFile(file) : std::string();

        SettingsStore store(file);
        // Every write of the temporary file ends in ENOSPC, as on a full disk. A failed
        // write removes its temporary file, so the trap is laid before each one.
        auto arm = [&] {
            // create_symlink throws if the path is taken, so the second call also depends on the
            // failed write having removed its temporary file.
            if (c.fault == Fault::DiskFull) fs::create_symlink("/dev/full", store.TempPath());
        };
        LogCapture log;
        arm();
        store.SetInt("_keyBgm", 0);
        arm();
        EXPECT_FALSE(store.Save());

        EXPECT_EQ(store.GetInt("_keyBgm", 9), 0) << "the in-memory value outlives the failed write";
        // One message comes from SetInt and one from Save, each naming the settings file.
        EXPECT_EQ(log.CountContaining(file.string()), 2) << log.Joined();
        for (const auto& record : log.Records()) EXPECT_EQ(record.level, engine::LogLevel::Error) << record.text;
        EXPECT_EQ(fs::exists(file) ? ReadFile(file) : std::string(), before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(store.TempPath())));
        if (!before.empty()) {
            // A fresh store reads 1 from disk while the first still holds 0 in memory, so the
            // failed write did not touch the old file.
            EXPECT_EQ(SettingsStore(file).GetInt("_keyBgm", 9), 1);
        }
    }
}

// Open takes a folder, adds the file name itself and makes that store the one Default returns.
// Going from "a" to "b" hides "k", and going back finds it again, because the value was saved in
// the file under "a".
TEST(SettingsStore, DefaultIsReboundByOpen) {
    TempFolder tmp;
    SettingsStore::Open(tmp / "a").SetInt("k", 1);
    EXPECT_EQ(SettingsStore::Default().FilePath(), tmp / "a" / "settings.json");
    SettingsStore::Open(tmp / "b");
    EXPECT_FALSE(SettingsStore::Default().HasKey("k"));
    EXPECT_EQ(SettingsStore::Open(tmp / "a").GetInt("k"), 1);
}
