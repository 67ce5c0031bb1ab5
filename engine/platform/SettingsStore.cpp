/*
 * Holds integer settings in a map and mirrors them to one JSON file. Construction loads the file,
 * and each change then rewrites it whole through Save. Saving prepares a temporary file beside the
 * real one, so loading first clears any leftover of that name. An unreadable file sets
 * _unreadable, which blocks every Save of that store, whereas a damaged one is moved aside and
 * saving stays possible. The default store belongs to the current Engine.
 */
#include "engine/platform/SettingsStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <system_error>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/json/Json.h"
#include "engine/platform/Paths.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Two switches live here; anything near this size is not a settings file.
constexpr std::uintmax_t MaxFileSize = 1u << 20;

struct DefaultStore {
    std::unique_ptr<SettingsStore> store;
};

// Returned by reference so that Default, Open and CloseDefault fill, replace or empty the same
// pointer. It is null until Default or Open is first called.
std::unique_ptr<SettingsStore>& DefaultSlot() {
    return Engine::Current().Service<DefaultStore>().store;
}

std::string ErrnoText(int error) {
    return std::strerror(error);
}

// A write may take only part of the text, so the loop goes on from `done`; one interrupted by a
// signal is repeated. On false, errno still holds the cause, which Save reads straight afterwards.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Local time to the second. Two calls within one second give the same text, so SetAside adds a
// counter when the name is taken.
std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// Looks at a link itself, not its target, so a dangling link still counts as a name in use.
bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

// An empty map gives {} and a newline. Otherwise each pair gets its own line, in key order because
// the map is sorted, so equal values always give equal text.
std::string FormatSettings(const std::map<std::string, int, std::less<>>& values) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : values) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        AppendJsonString(out, key);
        out += ": ";
        out += std::to_string(value);
    }
    out += first ? "}\n" : "\n}\n";
    return out;
}

bool ParseSettings(std::string_view text, std::map<std::string, int, std::less<>>& values, std::string* error) {
    auto fail = [&](std::string what) {
        if (error) *error = std::move(what);
        return false;
    };
    // Strict: the program writes this file itself, so anything beyond plain JSON means damage.
    std::string parseError;
    auto doc = Json::Parse(text, parseError, JsonSyntax::Strict());
    if (!doc) return fail(parseError);
    if (!doc->IsObject()) return fail(std::string("holds a JSON ") + doc->TypeName() + ", not an object");
    // Members are collected apart and moved over only at the end, so a bad one late in the file
    // cannot leave `values` half filled.
    std::map<std::string, int, std::less<>> parsed;
    for (const auto& [key, value] : doc->Members()) {
        auto n = value.AsInteger();
        // The range is checked before the narrowing cast: 2147483648 is refused instead of turning
        // into a different number.
        if (!n || *n < INT32_MIN || *n > INT32_MAX) {
            std::string shown;
            AppendJsonString(shown, key);
            return fail("line " + std::to_string(value.line()) + ": " + shown + " is not a 32-bit integer");
        }
        parsed.insert_or_assign(key, int(*n));
    }
    values = std::move(parsed);
    return true;
}

SettingsStore::SettingsStore(fs::path file) : _file(std::move(file)) {
    Load();
}

// The reference is good only until Open or CloseDefault destroys the store, so callers should not
// keep it across those calls.
SettingsStore& SettingsStore::Default() {
    auto& slot = DefaultSlot();
    if (!slot) slot = std::make_unique<SettingsStore>(Paths::WritableDataDir() / FileName);
    return *slot;
}

SettingsStore& SettingsStore::Open(const fs::path& folder) {
    auto& slot = DefaultSlot();
    slot = std::make_unique<SettingsStore>(folder / FileName);
    return *slot;
}

void SettingsStore::CloseDefault() {
    DefaultSlot().reset();
}

// The suffix is added to the whole name, settings.json becoming settings.json.tmp. Staying in the
// same folder lets Save replace the file with a plain rename.
fs::path SettingsStore::TempPath() const {
    fs::path tmp = _file;
    tmp += ".tmp";
    return tmp;
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    auto it = _values.find(key);
    return it == _values.end() ? defaultValue : it->second;
}

// Writes the file even when the value is unchanged. A failed Save is logged there and not passed
// on; the new value still applies in memory.
void SettingsStore::SetInt(std::string_view key, int value) {
    auto it = _values.find(key);
    if (it == _values.end())
        _values.emplace(std::string(key), value);
    else
        it->second = value;
    Save();
}

bool SettingsStore::HasKey(std::string_view key) const {
    return _values.find(key) != _values.end();
}

void SettingsStore::DeleteKey(std::string_view key) {
    auto it = _values.find(key);
    // Deleting an absent key costs no write.
    if (it == _values.end()) return;
    _values.erase(it);
    Save();
}

void SettingsStore::DeleteAll() {
    _values.clear();
    Save();
}

void SettingsStore::Load() {
    _values.clear();
    _unreadable.clear();
    // The rename never happened for a leftover temporary file, so the main file is the
    // last complete one and the leftover is only in the way.
    fs::path tmp = TempPath();
    if (Exists(tmp)) {
        std::error_code ec;
        fs::remove(tmp, ec);
        if (ec)
            Log::Error("Settings: cannot remove the unfinished write " + tmp.string() + ": " + ec.message());
        else
            Log::Warning("Settings: removed the unfinished write " + tmp.string());
    }

    std::string text;
    switch (ReadWholeFile(text)) {
        // Both outcomes leave the map empty, but only Unreadable has set _unreadable, so a first
        // run can still create the file.
        case ReadOutcome::Absent:
        case ReadOutcome::Unreadable:
            return;
        case ReadOutcome::TooLarge:
            SetAside("too large");
            return;
        case ReadOutcome::Read:
            break;
    }
    std::string error;
    if (!ParseSettings(text, _values, &error)) SetAside("damaged (" + error + ")");
}

SettingsStore::ReadOutcome SettingsStore::ReadWholeFile(std::string& text) {
    // Not blocking: a pipe or a device in the file's place must not hold the start.
    int fd = ::open(_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // No file, or no folder that could hold one: a first run.
        if (errno == ENOENT || errno == ENOTDIR) return ReadOutcome::Absent;
        return Unreadable(ErrnoText(errno));
    }
    // Each return below must close the descriptor. The closing happens after the return value is
    // built, so it cannot disturb the errno being reported.
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asking the open descriptor rather than the path means the answer concerns the very file that
    // is read below.
    if (::fstat(fd, &st) != 0) return Unreadable(ErrnoText(errno));
    // Opening a folder read-only succeeds, so it has to be recognised here.
    if (S_ISDIR(st.st_mode)) return Unreadable("a folder is in its place");
    if (!S_ISREG(st.st_mode)) return Unreadable("not a regular file");
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Unreadable(ErrnoText(errno));
        }
        if (n == 0) break;
        text.append(buffer, std::size_t(n));
        // Counting what was really read also stops a file that grows meanwhile. The text can
        // exceed the limit by at most one buffer, 16384 bytes.
        if (text.size() > MaxFileSize) return ReadOutcome::TooLarge;
    }
    return ReadOutcome::Read;
}

SettingsStore::ReadOutcome SettingsStore::Unreadable(const std::string& reason) {
    // Nothing says the values in it are lost: the file stays where it is, and this run neither
    // moves it nor writes over it, so that the user's switches are there again once it can be
    // read.
    _unreadable = reason;
    Log::Error("Settings file " + _file.string() + " cannot be read (" + reason +
               "); it is left as it is, defaults apply and changes are kept in memory for this run");
    return ReadOutcome::Unreadable;
}

void SettingsStore::SetAside(const std::string& reason) {
    // Keep the damaged copy for whoever wants to look at it, and never over an older one.
    std::string base = _file.string() + ".damaged-" + TimeStamp();
    fs::path aside = base;
    // Taken names are followed by -2, -3 and so on up to -9999.
    for (int n = 2; Exists(aside) && n < 10000; ++n) aside = base + "-" + std::to_string(n);
    std::error_code ec;
    // A rename would replace an existing file, so a name still taken after the last try becomes an
    // error instead.
    if (Exists(aside))
        ec = std::make_error_code(std::errc::file_exists);
    else
        fs::rename(_file, aside, ec);
    if (ec) {
        Log::Error("Settings file " + _file.string() + " is " + reason + " and could not be moved to " +
                   aside.string() + ": " + ec.message() + "; defaults apply");
    } else {
        Log::Error("Settings file " + _file.string() + " is " + reason + "; moved it to " + aside.string() +
                   "; defaults apply");
    }
}

// The order matters: write, fsync, close, rename, then flush the folder. Renaming before the fsync
// could, after a power cut, leave the real name on a file whose contents never reached the disk.
bool SettingsStore::Save() {
    if (!_unreadable.empty()) {
        Log::Error("Settings: not writing " + _file.string() + ", which could not be read (" + _unreadable +
                   "); the values are kept in memory only");
        return false;
    }
    const fs::path tmp = TempPath();
    // A bare file name has an empty parent path, which could not be opened for the flush at the
    // end.
    const fs::path folder = _file.has_parent_path() ? _file.parent_path() : fs::path(".");
    auto fail = [&](const std::string& what) {
        Log::Error("Settings: cannot write " + _file.string() + " (" + what + "); the values are kept in memory only");
        return false;
    };

    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("folder " + folder.string() + ": " + ec.message());

    const std::string text = FormatSettings(_values);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return fail("open " + tmp.string() + ": " + ErrnoText(errno));
    bool ok = WriteAll(fd, text);
    // Saved at once because the close and unlink below may change errno. It means something only
    // when `ok` is false.
    int error = errno;
    std::string step = "write";
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
        step = "fsync";
    }
    // The close runs even after a failure, so the descriptor is not leaked, but its own error
    // counts only if no earlier step failed; the message then names the first cause.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
        step = "close";
    }
    if (ok && ::rename(tmp.c_str(), _file.c_str()) != 0) {
        ok = false;
        error = errno;
        step = "rename";
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return fail(step + " " + tmp.string() + ": " + ErrnoText(error));
    }

    // The rename is only durable once the folder's entry is on disk.
    int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is already in place by now, so a failure here is only a warning and Save still
    // returns true.
    if (dirFd < 0 || ::fsync(dirFd) != 0) {
        Log::Warning("Settings: cannot flush the folder " + folder.string() + ": " + ErrnoText(errno));
    }
    if (dirFd >= 0) ::close(dirFd);
    return true;
}

}  // namespace engine
