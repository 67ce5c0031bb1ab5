#include "engine/platform/SettingsStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

// Two switches live here; anything near this size is not a settings file.
constexpr std::uintmax_t MaxFileSize = 1u << 20;

struct DefaultStore {
    std::unique_ptr<SettingsStore> store;
};

std::unique_ptr<SettingsStore>& DefaultSlot() {
    return Engine::Current().Service<DefaultStore>().store;
}

std::string ErrnoText(int error) { return std::strerror(error); }

void AppendEscaped(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// A strict reader of the one shape this file has: {"key": integer, ...}.
class Reader {
public:
    explicit Reader(std::string_view text) : _text(text) {}

    bool Object(std::map<std::string, int, std::less<>>& values) {
        SkipSpace();
        if (!Take('{')) return false;
        SkipSpace();
        if (!Take('}')) {
            for (;;) {
                std::string key;
                int value = 0;
                SkipSpace();
                if (!String(key)) return false;
                SkipSpace();
                if (!Take(':')) return false;
                SkipSpace();
                if (!Integer(value)) return false;
                values.insert_or_assign(std::move(key), value);
                SkipSpace();
                if (Take('}')) break;
                if (!Take(',')) return false;
            }
        }
        SkipSpace();
        return _pos == _text.size();
    }

private:
    bool AtEnd() const { return _pos >= _text.size(); }
    char Peek() const { return AtEnd() ? '\0' : _text[_pos]; }
    bool Take(char c) {
        if (AtEnd() || _text[_pos] != c) return false;
        ++_pos;
        return true;
    }
    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++_pos;
    }

    bool Hex4(std::uint32_t& out) {
        if (_text.size() - _pos < 4) return false;
        out = 0;
        for (int i = 0; i < 4; ++i) {
            char c = _text[_pos++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f') out |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= std::uint32_t(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    bool String(std::string& out) {
        if (!Take('"')) return false;
        for (;;) {
            if (AtEnd()) return false;
            unsigned char c = static_cast<unsigned char>(_text[_pos++]);
            if (c == '"') return true;
            if (c < 0x20) return false;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            if (AtEnd()) return false;
            char e = _text[_pos++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (!Take('\\') || !Take('u') || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default: return false;
            }
        }
    }

    bool Integer(int& out) {
        bool negative = Take('-');
        if (AtEnd() || Peek() < '0' || Peek() > '9') return false;
        if (Peek() == '0' && _pos + 1 < _text.size() && _text[_pos + 1] >= '0' && _text[_pos + 1] <= '9') return false;
        std::int64_t magnitude = 0;
        while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
            magnitude = magnitude * 10 + (_text[_pos++] - '0');
            if (magnitude > std::int64_t(INT32_MAX) + 1) return false;
        }
        std::int64_t value = negative ? -magnitude : magnitude;
        if (value < INT32_MIN || value > INT32_MAX) return false;
        out = int(value);
        return true;
    }

    std::string_view _text;
    std::size_t _pos = 0;
};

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

std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

}  // namespace

std::string FormatSettings(const std::map<std::string, int, std::less<>>& values) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : values) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        AppendEscaped(out, key);
        out += ": ";
        out += std::to_string(value);
    }
    out += first ? "}\n" : "\n}\n";
    return out;
}

bool ParseSettings(std::string_view text, std::map<std::string, int, std::less<>>& values) {
    std::map<std::string, int, std::less<>> parsed;
    if (!Reader(text).Object(parsed)) return false;
    values = std::move(parsed);
    return true;
}

SettingsStore::SettingsStore(fs::path file) : _file(std::move(file)) { Load(); }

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

void SettingsStore::CloseDefault() { DefaultSlot().reset(); }

fs::path SettingsStore::TempPath() const {
    fs::path tmp = _file;
    tmp += ".tmp";
    return tmp;
}

int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    auto it = _values.find(key);
    return it == _values.end() ? defaultValue : it->second;
}

void SettingsStore::SetInt(std::string_view key, int value) {
    auto it = _values.find(key);
    if (it == _values.end()) _values.emplace(std::string(key), value);
    else it->second = value;
    Save();
}

bool SettingsStore::HasKey(std::string_view key) const { return _values.find(key) != _values.end(); }

void SettingsStore::DeleteKey(std::string_view key) {
    auto it = _values.find(key);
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
    // The rename never happened for a leftover temporary file, so the main file is the
    // last complete one and the leftover is only in the way.
    fs::path tmp = TempPath();
    if (Exists(tmp)) {
        std::error_code ec;
        fs::remove(tmp, ec);
        if (ec) Log::Error("Settings: cannot remove the unfinished write " + tmp.string() + ": " + ec.message());
        else Log::Warning("Settings: removed the unfinished write " + tmp.string());
    }

    std::error_code ec;
    fs::file_status status = fs::status(_file, ec);
    if (status.type() == fs::file_type::not_found) return;
    if (ec) {
        Log::Error("Settings: cannot look at " + _file.string() + ": " + ec.message() + "; defaults apply");
        return;
    }
    if (status.type() != fs::file_type::regular) {
        SetAside("not a regular file");
        return;
    }
    std::uintmax_t size = fs::file_size(_file, ec);
    if (ec) {
        SetAside("cannot be read: " + ec.message());
        return;
    }
    if (size > MaxFileSize) {
        SetAside("too large");
        return;
    }
    std::ifstream in(_file, std::ios::binary);
    if (!in) {
        SetAside(std::string("cannot be read: ") + ErrnoText(errno));
        return;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        SetAside("cannot be read");
        return;
    }
    if (!ParseSettings(text, _values)) SetAside("damaged");
}

void SettingsStore::SetAside(const std::string& reason) {
    // Keep the damaged copy for whoever wants to look at it, and never over an older one.
    std::string base = _file.string() + ".damaged-" + TimeStamp();
    fs::path aside = base;
    for (int n = 2; Exists(aside) && n < 10000; ++n) aside = base + "-" + std::to_string(n);
    std::error_code ec;
    if (Exists(aside)) ec = std::make_error_code(std::errc::file_exists);
    else fs::rename(_file, aside, ec);
    if (ec) {
        Log::Error("Settings file " + _file.string() + " is " + reason + " and could not be moved to " +
                   aside.string() + ": " + ec.message() + "; defaults apply");
    } else {
        Log::Error("Settings file " + _file.string() + " is " + reason + "; moved it to " + aside.string() +
                   "; defaults apply");
    }
}

bool SettingsStore::Save() {
    const fs::path tmp = TempPath();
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
    int error = errno;
    std::string step = "write";
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        error = errno;
        step = "fsync";
    }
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
    if (dirFd < 0 || ::fsync(dirFd) != 0) {
        Log::Warning("Settings: cannot flush the folder " + folder.string() + ": " + ErrnoText(errno));
    }
    if (dirFd >= 0) ::close(dirFd);
    return true;
}

}  // namespace engine
