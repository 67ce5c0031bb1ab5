#pragma once
// Integer key/value settings that outlive a run. Every change is written through at once
// (temporary file, fsync, rename, fsync of the folder), so a crash or a power cut leaves
// either the old file or the new one, never a mixture.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

class SettingsStore {
public:
    static constexpr std::string_view FileName = "settings.json";

    // Loads the file if it is there. A file that was read and is not a settings file is
    // damaged: it is set aside and the store starts empty. A file that cannot be read (no
    // permission, an I/O error, a folder in its place) is left where it is: the store starts
    // empty and, for its whole life, keeps changes in memory instead of writing over the file.
    // Nothing here throws.
    explicit SettingsStore(std::filesystem::path file);

    // The current engine's store: FileName in the writable data folder, opened on first use.
    static SettingsStore& Default();
    // Rebinds Default() to FileName in `folder` (loaded afresh) and returns it.
    static SettingsStore& Open(const std::filesystem::path& folder);
    // Forgets the default store; the next Default() opens the writable data folder again.
    static void CloseDefault();

    int GetInt(std::string_view key, int defaultValue = 0) const;
    void SetInt(std::string_view key, int value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes the current values now. Changes already write themselves; this is for callers
    // that want to know whether the values reached the disk. A failure is logged, the values
    // stay in memory and the previous file is left as it was. Always false, with a log line,
    // for a store whose file could not be read.
    bool Save();

    const std::filesystem::path& FilePath() const { return _file; }
    // Where a write is prepared before it replaces the file.
    std::filesystem::path TempPath() const;

private:
    enum class ReadOutcome { Absent, Read, TooLarge, Unreadable };

    void Load();
    ReadOutcome ReadWholeFile(std::string& text);
    ReadOutcome Unreadable(const std::string& reason);
    void SetAside(const std::string& reason);

    std::filesystem::path _file;
    std::map<std::string, int, std::less<>> _values;
    std::string _unreadable;  // why the file could not be read; empty when it could
};

// The file's text for a set of values, and its reading back. Parse returns false for
// anything but a complete object of string keys and 32-bit integers, and then leaves
// `values` untouched, saying why in `error` if given.
std::string FormatSettings(const std::map<std::string, int, std::less<>>& values);
bool ParseSettings(std::string_view text, std::map<std::string, int, std::less<>>& values,
                   std::string* error = nullptr);

}  // namespace engine
