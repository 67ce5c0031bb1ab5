/*
 * Finds the packaged and writable data folders and builds paths beneath them. Both overrides live
 * in a PathState held by the current Engine, so they belong to that engine rather than to the
 * process. The packaged folder is searched for again on each call unless one was set, while the
 * writable one is created on demand and remembered. Trouble with either folder still yields a
 * path, and only the writable one logs an error.
 */
#include "engine/platform/Paths.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {
struct PathState {
    fs::path packaged;
    fs::path writableOverride;
    // The writable folder last made sure of, and the last one that could not be made, so a
    // broken folder is reported once rather than on every call.
    fs::path ensured;
    fs::path reported;
};

PathState& State() {
    return Engine::Current().Service<PathState>();
}

// A missing path and a failed query both give false, because the overload with an error code does
// not throw for them.
bool IsDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// An empty variable counts as unset; otherwise an empty HOME would give the relative path
// .local/share/globe-view.
const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}
}  // namespace

void Paths::SetPackagedDataDir(fs::path dir) {
    State().packaged = std::move(dir);
}

fs::path Paths::PackagedDataDir() {
    PathState& state = State();
    if (!state.packaged.empty()) return state.packaged;
    fs::path exeDir = ExecutableDir();
    if (!exeDir.empty()) {
        // For an executable in /opt/app/bin this tries /opt/app/bin/data, then /opt/app/data.
        for (fs::path candidate : {exeDir / "data", exeDir.parent_path() / "data"}) {
            if (IsDirectory(candidate)) return candidate.lexically_normal();
        }
    }
#ifdef GLOBE_BUILD_DATA_DIR
    // Programs run from the build tree (tests, the player during development) find the
    // source tree's data folder.
    if (IsDirectory(GLOBE_BUILD_DATA_DIR)) return fs::path(GLOBE_BUILD_DATA_DIR);
#endif
    return exeDir.empty() ? fs::path("data") : exeDir / "data";
}

void Paths::SetWritableDataDir(fs::path dir) {
    PathState& state = State();
    state.writableOverride = std::move(dir);
    // Forgetting both results makes the next WritableDataDir() try the folder afresh, and log it
    // again if it still fails.
    state.ensured.clear();
    state.reported.clear();
}

fs::path Paths::DefaultWritableDataDir() {
    if (const char* xdg = NonEmptyEnv("XDG_DATA_HOME"); xdg != nullptr && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / "globe-view";
    }
    if (const char* home = NonEmptyEnv("HOME")) return fs::path(home) / ".local" / "share" / "globe-view";
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    return (ec ? fs::path("/tmp") : tmp) / "globe-view";
}

fs::path Paths::WritableDataDir() {
    PathState& state = State();
    fs::path dir = state.writableOverride.empty() ? DefaultWritableDataDir() : state.writableOverride;
    // A remembered folder is checked again because it may be deleted during the run; it is then
    // created anew below.
    if (dir == state.ensured && IsDirectory(dir)) return dir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!ec && IsDirectory(dir)) {
        state.ensured = dir;
        // A success re-arms the report, so a later failure of the same folder is logged again.
        state.reported.clear();
    } else if (dir != state.reported) {
        state.reported = dir;
        Log::Error("Cannot create the writable data folder " + dir.string() + ": " +
                   (ec ? ec.message() : std::string("a file of that name is in the way")));
    }
    return dir;
}

fs::path Paths::BesidePackagedData(std::string_view fileName) {
    // With /opt/app/data/ the first parent_path() only drops the slash; the second gives /opt/app,
    // the folder wanted here.
    fs::path data = PackagedDataDir().lexically_normal();
    if (!data.has_filename()) data = data.parent_path();  // "x/data/" names the same folder
    return Join(data.parent_path(), fileName);
}

fs::path Paths::ExecutableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return {};
    return exe.parent_path();
}

fs::path Paths::Join(const fs::path& base, std::string_view relative) {
    while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
    // Appending an empty path would add a trailing slash to the folder.
    if (relative.empty()) return base;
    return base / fs::path(std::string(relative));
}

}  // namespace engine
