#pragma once
// The two folders the program knows: the packaged data it ships with (read-only) and the
// per-user folder it may write (settings, downloaded bundles, caches).
#include <filesystem>
#include <string_view>

namespace engine {

class Paths {
public:
    // The player sets this from its flag. Unset, the first of "<exe dir>/data",
    // "<exe dir>/../data" and the build tree's data folder that exists is used.
    static void SetPackagedDataDir(std::filesystem::path dir);
    static std::filesystem::path PackagedDataDir();

    // An explicit folder (--data-dir) replaces the per-user default. Pass an empty path to
    // go back to the default.
    static void SetWritableDataDir(std::filesystem::path dir);
    // Created on first use; an error line is logged when it cannot be, and the path is
    // returned anyway so that callers fail on their own writes with their own messages.
    static std::filesystem::path WritableDataDir();

    // $XDG_DATA_HOME/globe-view when XDG_DATA_HOME is an absolute path, else
    // $HOME/.local/share/globe-view, else a folder under the system temporary folder.
    static std::filesystem::path DefaultWritableDataDir();

    // A file in the folder that holds the packaged data folder: where an installation keeps
    // what it says about itself (its settings file), next to the data it ships with.
    static std::filesystem::path BesidePackagedData(std::string_view fileName);

    // The folder of the running executable, empty when it cannot be found.
    static std::filesystem::path ExecutableDir();

    // Joins a relative path (slashes allowed) onto a folder. Leading slashes are dropped:
    // an absolute path would otherwise replace the folder instead of extending it.
    static std::filesystem::path Join(const std::filesystem::path& base, std::string_view relative);
    static std::filesystem::path Packaged(std::string_view relative) { return Join(PackagedDataDir(), relative); }
    static std::filesystem::path Writable(std::string_view relative) { return Join(WritableDataDir(), relative); }
};

}  // namespace engine
