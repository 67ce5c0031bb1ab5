#include "app/main/ViewSettings.h"

#include <cctype>
#include <cstdlib>
#include <optional>

#include "engine/assets/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/StorageUrl.h"
#include "engine/platform/Location.h"
#include "engine/platform/Paths.h"
#include "engine/platform/SettingsFile.h"

using engine::Json;
using engine::Log;

namespace {

// Both ends are allowed. The file's "window", --size and their error texts share these limits.
constexpr int kMinWindow = 64, kMaxWindow = 16384;

// The flags TakeArgs found, until LoadCurrent lays them over the file. Kept per engine, like
// the settings themselves.
struct PendingFlags {
    engine::CommandLineValues values;
};

constexpr engine::CommandLineFlag kFlags[] = {
    {"--config"}, {"--content-base"},      {"--category-base"}, {"--audio-base"}, {"--catalog-base"},
    {"--size"},   {"--fullscreen", false}, {"--location"},      {"--time"},
};

// One row ties a file key and a flag to the member both of them fill, so a new address needs no
// branch of its own in ReadMembers, TakeArgs or LoadCurrent.
struct AddressSetting {
    const char* key;   // in the file
    const char* flag;  // on the command line
    std::string ViewSettings::*field;
};
constexpr AddressSetting kAddresses[] = {
    {"contentBase", "--content-base", &ViewSettings::contentBase},
    {"categoryBase", "--category-base", &ViewSettings::categoryBase},
    {"audioBase", "--audio-base", &ViewSettings::audioBase},
    {"catalogBase", "--catalog-base", &ViewSettings::catalogBase},
};

// Takes a double so that a JSON number is tested before it is cut to int: 1e12 is refused here
// instead of overflowing the cast. NaN fails both comparisons.
bool WindowSide(double v) {
    return v >= kMinWindow && v <= kMaxWindow;
}

// "WIDTHxHEIGHT", both whole numbers within the window limits.
bool ParseSize(const std::string& v, int& w, int& h) {
    size_t x = v.find('x');
    if (x == std::string::npos) return false;
    std::string a = v.substr(0, x), b = v.substr(x + 1);
    char* e1 = nullptr;
    char* e2 = nullptr;
    long lw = std::strtol(a.c_str(), &e1, 10), lh = std::strtol(b.c_str(), &e2, 10);
    // strtol stops at the first character it can't use, so each end pointer must have reached the
    // terminator: "1280x720x2" splits into "1280" and "720x2", and the second half stops at its
    // 'x' and is refused. A number too big for long is clamped by strtol and then fails the window
    // limits.
    if (a.empty() || b.empty() || *e1 || *e2 || !WindowSide(double(lw)) || !WindowSide(double(lh))) return false;
    // Written only once both halves have passed, so a refused size leaves the caller's width and
    // height alone.
    w = int(lw);
    h = int(lh);
    return true;
}

bool ValidPosition(double lat, double lng) {
    return lat >= -90 && lat <= 90 && lng >= -180 && lng <= 180;
}

// "LAT,LNG" in decimal degrees, latitude first as people write a position.
bool ParseLocation(const std::string& v, double& lat, double& lng) {
    size_t comma = v.find(',');
    if (comma == std::string::npos) return false;
    std::string a = v.substr(0, comma), b = v.substr(comma + 1);
    char* e1 = nullptr;
    char* e2 = nullptr;
    double la = std::strtod(a.c_str(), &e1), lo = std::strtod(b.c_str(), &e2);
    if (a.empty() || b.empty() || *e1 || *e2 || !ValidPosition(la, lo)) return false;
    lat = la;
    lng = lo;
    return true;
}

// Reads `n` decimal digits at `at` (advancing it); false when they are not all there.
bool Digits(std::string_view s, size_t& at, int n, int& out) {
    if (at + size_t(n) > s.size()) return false;
    out = 0;
    for (int i = 0; i < n; ++i) {
        const char ch = s[at + size_t(i)];
        if (ch < '0' || ch > '9') return false;
        out = out * 10 + (ch - '0');
    }
    at += size_t(n);
    return true;
}

bool Expect(std::string_view s, size_t& at, char ch) {
    if (at >= s.size() || s[at] != ch) return false;
    ++at;
    return true;
}

void ReadAddress(const Json& v, const char* key, std::string& out) {
    if (!v.IsString()) {
        Log::Error(std::string("view settings: \"") + key + "\" must be text");
        return;
    }
    auto a = engine::NormaliseServiceAddress(v.AsString());
    if (!a) {
        Log::Error(std::string("view settings: \"") + key +
                   "\" is not an http, https or file address: " + v.AsString());
        return;
    }
    // The normalised form is stored, not the text as written in the file.
    out = *a;
}

void ReadSeconds(const Json& v, const char* key, double& out) {
    // Written as !(x > 0) so that NaN is refused too. 0 fails, 0.5 passes, and 86400 is the last
    // value accepted.
    if (!v.IsNumber() || !(v.AsNumber() > 0) || v.AsNumber() > 86400) {
        Log::Error(std::string("view settings: \"") + key + "\" must be a number of seconds above 0");
        return;
    }
    out = v.AsNumber();
}

void ReadBytesPerSecond(const Json& v, const char* key, double& out) {
    // Unlike the seconds, this starts at 1, so 0.5 is refused, and so is a 0 meant to switch the
    // floor off.
    if (!v.IsNumber() || !(v.AsNumber() >= 1) || v.AsNumber() > 1e9) {
        Log::Error(std::string("view settings: \"") + key + "\" must be a number of bytes a second, at least 1");
        return;
    }
    out = v.AsNumber();
}

// The members of a settings object over `c`; a wrong one is logged and leaves its field.
bool JavaIdentifier(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s.front()))) return false;
    for (char ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_' && ch != '$') return false;
    return true;
}

// A class name as JNI takes it: identifiers joined by '/' (or '.', turned into '/').
bool ReadJavaClass(const Json& v, std::string& out) {
    if (!v.IsString()) return false;
    std::string name = v.AsString();
    for (char& ch : name)
        if (ch == '.') ch = '/';
    size_t from = 0;
    for (size_t at; (at = name.find('/', from)) != std::string::npos; from = at + 1)
        if (!JavaIdentifier(std::string_view(name).substr(from, at - from))) return false;
    if (!JavaIdentifier(std::string_view(name).substr(from))) return false;
    out = std::move(name);
    return true;
}

void ReadMembers(const Json& doc, ViewSettings& c) {
    for (const auto& [key, v] : doc.Members()) {
        const AddressSetting* address = nullptr;
        for (const AddressSetting& a : kAddresses)
            if (key == a.key) address = &a;
        if (address) {
            ReadAddress(v, address->key, c.*(address->field));
        } else if (key == "connectTimeout") {
            ReadSeconds(v, "connectTimeout", c.timeouts.connectSeconds);
        } else if (key == "stallTimeout") {
            ReadSeconds(v, "stallTimeout", c.timeouts.stallSeconds);
        } else if (key == "minBytesPerSecond") {
            ReadBytesPerSecond(v, "minBytesPerSecond", c.timeouts.minBytesPerSecond);
        } else if (key == "requestTimeout") {
            ReadSeconds(v, "requestTimeout", c.timeouts.requestSeconds);
        } else if (key == "configDeadline") {
            ReadSeconds(v, "configDeadline", c.configDeadline);
        } else if (key == "fullScreen") {
            if (v.IsBool())
                c.fullScreen = v.AsBool();
            else
                Log::Error("view settings: \"fullScreen\" must be true or false");
        } else if (key == "hostPlayerClass") {
            if (!ReadJavaClass(v, c.hostPlayerClass))
                Log::Error("view settings: \"hostPlayerClass\" must be a Java class name (org/example/Player)");
        } else if (key == "hostActivityField") {
            if (v.IsString() && JavaIdentifier(v.AsString()))
                c.hostActivityField = v.AsString();
            else
                Log::Error("view settings: \"hostActivityField\" must be a Java field name");
        } else if (key == "time") {
            std::optional<double> t = v.IsString() ? ViewSettings::ParseTime(v.AsString()) : std::nullopt;
            if (t) {
                c.hasTime = true;
                c.time = *t;
            } else {
                Log::Error("view settings: \"time\" must be an ISO 8601 time, e.g. 2027-01-02T20:00:00+08:00");
            }
        } else if (key == "location") {
            const Json* lat = v.Get("latitude");
            const Json* lng = v.Get("longitude");
            if (v.IsObject() && lat && lng && lat->IsNumber() && lng->IsNumber() &&
                ValidPosition(lat->AsNumber(), lng->AsNumber())) {
                c.hasLocation = true;
                c.latitude = lat->AsNumber();
                c.longitude = lng->AsNumber();
            } else {
                Log::Error("view settings: \"location\" needs a latitude in [-90, 90] and a longitude in [-180, 180]");
            }
        } else if (key == "window") {
            const Json* w = v.Get("width");
            const Json* h = v.Get("height");
            auto side = [](const Json* j) { return j && j->IsNumber() && WindowSide(j->AsNumber()); };
            if (v.IsObject() && side(w) && side(h)) {
                c.windowWidth = int(w->AsNumber());
                c.windowHeight = int(h->AsNumber());
            } else {
                Log::Error("view settings: \"window\" needs a width and a height between " +
                           std::to_string(kMinWindow) + " and " + std::to_string(kMaxWindow));
            }
        } else {
            Log::Warning("view settings: unknown key \"" + key + "\" ignored");
        }
    }
}

}  // namespace

ViewSettings& ViewSettings::Current() {
    return engine::Engine::Current().Service<ViewSettings>();
}

std::filesystem::path ViewSettings::DefaultFile() {
    return engine::Paths::BesidePackagedData("globe.json");
}

bool ViewSettings::TakeArgs(int& argc, char** argv, std::string& error) {
    engine::CommandLineValues found;
    if (!engine::TakeCommandLineFlags(argc, argv, kFlags, found, error)) return false;
    for (const AddressSetting& a : kAddresses) {
        auto it = found.find(a.flag);
        if (it == found.end()) continue;
        auto address = engine::NormaliseServiceAddress(it->second);
        if (!address) {
            error = std::string(a.flag) + ": not an http, https or file address: " + it->second;
            return false;
        }
        it->second = *address;
    }
    if (auto it = found.find("--size"); it != found.end()) {
        int w = 0, h = 0;
        if (!ParseSize(it->second, w, h)) {
            error = "--size takes WIDTHxHEIGHT between " + std::to_string(kMinWindow) + " and " +
                    std::to_string(kMaxWindow) + ", e.g. 1280x720: " + it->second;
            return false;
        }
    }
    if (auto it = found.find("--location"); it != found.end()) {
        double lat = 0, lng = 0;
        if (!ParseLocation(it->second, lat, lng)) {
            error =
                "--location takes LAT,LNG in degrees, latitude in [-90, 90] and longitude in [-180, 180], "
                "e.g. 39.9,116.4: " +
                it->second;
            return false;
        }
    }
    if (auto it = found.find("--time"); it != found.end() && !ParseTime(it->second)) {
        error = "--time takes an ISO 8601 time, e.g. 2027-01-02T20:00:00+08:00 or 2027-01-02T12:00Z: " + it->second;
        return false;
    }
    engine::Engine::Current().Service<PendingFlags>().values = std::move(found);
    return true;
}

std::optional<double> ViewSettings::ParseTime(std::string_view s) {
    size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Digits(s, at, 4, year) || !Expect(s, at, '-') || !Digits(s, at, 2, month) || !Expect(s, at, '-') ||
        !Digits(s, at, 2, day))
        return std::nullopt;
    if (at >= s.size() || (s[at] != 'T' && s[at] != 't' && s[at] != ' ')) return std::nullopt;
    ++at;
    if (!Digits(s, at, 2, hour) || !Expect(s, at, ':') || !Digits(s, at, 2, minute)) return std::nullopt;
    double fraction = 0;
    if (at < s.size() && s[at] == ':') {
        ++at;
        if (!Digits(s, at, 2, second)) return std::nullopt;
        if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
            ++at;
            double scale = 0.1;
            const size_t first = at;
            for (; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, scale /= 10) fraction += (s[at] - '0') * scale;
            if (at == first) return std::nullopt;
        }
    }
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour > 24 || minute > 59 || second > 60 ||
        (hour == 24 && (minute || second || fraction > 0)))
        return std::nullopt;
    int offsetMinutes = 0;
    if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
        ++at;
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        const int sign = s[at] == '-' ? -1 : 1;
        ++at;
        int oh = 0, om = 0;
        if (!Digits(s, at, 2, oh)) return std::nullopt;
        if (at < s.size() && s[at] == ':') ++at;
        if (at < s.size() && !Digits(s, at, 2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offsetMinutes = sign * (oh * 60 + om);
    }
    if (at != s.size()) return std::nullopt;
    // Days since 1970-01-01, counting years from March so that the leap day ends the year.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const double days = double(era) * 146097.0 + double(doe) - 719468.0;
    return days * 86400.0 + hour * 3600.0 + (minute - offsetMinutes) * 60.0 + second + fraction;
}

bool ViewSettings::Parse(std::string_view text, ViewSettings& out, std::string& error) {
    auto doc = engine::SettingsFile::Parse(text, error);
    if (!doc) return false;
    ReadMembers(*doc, out);
    return true;
}

bool ViewSettings::LoadFile(const std::filesystem::path& file, ViewSettings& out, std::string& error) {
    auto doc = engine::SettingsFile::Load(file, error);
    if (!doc) return false;
    ReadMembers(*doc, out);
    return true;
}

void ViewSettings::LoadCurrent() {
    const engine::CommandLineValues& p = engine::Engine::Current().Service<PendingFlags>().values;
    auto flag = [&](std::string_view name) -> const std::string* {
        auto it = p.find(name);
        return it == p.end() ? nullptr : &it->second;
    };
    ViewSettings c;
    std::error_code ec;
    const std::string* configFlag = flag("--config");
    std::filesystem::path file = configFlag ? std::filesystem::path(*configFlag) : DefaultFile();
    if (configFlag || std::filesystem::exists(file, ec)) {
        std::string error;
        if (LoadFile(file, c, error))
            Log::Info("view settings: " + file.string());
        else
            Log::Error("view settings not read: " + error);
    }
    for (const AddressSetting& a : kAddresses)
        if (const std::string* v = flag(a.flag)) c.*(a.field) = *v;
    if (const std::string* size = flag("--size")) ParseSize(*size, c.windowWidth, c.windowHeight);
    if (flag("--fullscreen")) c.fullScreen = true;
    if (const std::string* location = flag("--location"))
        c.hasLocation = ParseLocation(*location, c.latitude, c.longitude) || c.hasLocation;
    if (const std::string* time = flag("--time"))
        if (std::optional<double> t = ParseTime(*time)) {
            c.hasTime = true;
            c.time = *t;
        }
    if (c.hasTime) Log::Info("view settings: the sky shows a fixed time");
    if (c.audioBase.empty()) {
        auto packaged = engine::Paths::Packaged("audioAndlrc");
        if (std::filesystem::is_directory(packaged, ec))
            c.audioBase = "file://" + std::filesystem::absolute(packaged, ec).lexically_normal().string();
    }
    if (c.contentBase.empty()) Log::Info("view settings: no content service set, packaged content is used");
    Current() = c;
    c.Apply();
}

void ViewSettings::Apply() const {
    engine::WebClient::Default().SetTimeouts(timeouts);
    engine::Assets::SetRemoteAddress(catalogBase);
    // Stays empty without a configured location. A provider is installed either way, so a position
    // from earlier settings doesn't survive.
    std::optional<engine::LocationInfo> position;
    if (hasLocation) position = engine::LocationInfo{latitude, longitude};
    engine::LocationService::Current().SetProvider(std::make_unique<engine::FixedLocationProvider>(position));
}
