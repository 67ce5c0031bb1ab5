/*
 * Builds the deployment settings at start-up from a settings file and command-line flags, and
 * publishes them for the rest of the program. TakeArgs must run before LoadCurrent: it stores its
 * flags in a shared PendingArgs, which LoadCurrent lays over the values from the file, so the
 * command line wins. LoadCurrent then fills in a packaged audio folder if no address was given,
 * replaces Current() and passes the timeouts to the default WebClient. A bad entry in the file is
 * logged and skipped, while a bad flag makes TakeArgs fail.
 */
#include "engine/net/DeploymentConfig.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/net/WebClient.h"
#include "engine/platform/Paths.h"
#include "engine/json/Json.h"

namespace engine {

namespace {
// Optional, so that a flag not given differs from one given an empty value: the latter still
// replaces what the file says.
struct PendingArgs {
    std::optional<std::string> configFile;
    std::optional<std::string> contentBase, categoryBase, audioBase, catalogBase;
};

// Created on first use and kept for the whole run, as it carries the flags from TakeArgs to
// LoadCurrent.
PendingArgs& Pending() {
    static PendingArgs args;
    return args;
}

// Ties a flag to the member it fills, so that TakeArgs handles all addresses with one loop. A new
// address flag needs a row here and a line in LoadCurrent that applies it.
struct AddressFlag {
    const char* flag;
    std::optional<std::string> PendingArgs::*field;
};
constexpr AddressFlag kAddressFlags[] = {
    {"--content-base", &PendingArgs::contentBase},
    {"--category-base", &PendingArgs::categoryBase},
    {"--audio-base", &PendingArgs::audioBase},
    {"--catalog-base", &PendingArgs::catalogBase},
};

// Writes `out` only on success, so a bad entry leaves the earlier value in place. Parse ignores
// the result, as the error has already been logged.
bool ReadAddress(const Json& v, const char* key, std::string& out) {
    if (!v.IsString()) {
        Log::Error(std::string("deployment settings: \"") + key + "\" must be text");
        return false;
    }
    auto a = NormaliseServiceAddress(v.AsString());
    if (!a) {
        Log::Error(std::string("deployment settings: \"") + key +
                   "\" is not an http, https or file address: " + v.AsString());
        return false;
    }
    out = *a;
    return true;
}

// Accepts more than 0 and up to 86400. The test is written as !(x > 0) rather than x <= 0 so that
// NaN is refused as well.
bool ReadSeconds(const Json& v, const char* key, double& out) {
    if (!v.IsNumber() || !(v.AsNumber() > 0) || v.AsNumber() > 86400) {
        Log::Error(std::string("deployment settings: \"") + key + "\" must be a number of seconds above 0");
        return false;
    }
    out = v.AsNumber();
    return true;
}
}  // namespace

// Trims the text and checks its scheme, returning nothing for an address it does not accept. Blank
// text is accepted and comes back as an empty string, which the callers store as "no address set".
std::optional<std::string> NormaliseServiceAddress(std::string_view text) {
    size_t a = 0, b = text.size();
    while (a < b && std::isspace((unsigned char)text[a])) ++a;
    while (b > a && std::isspace((unsigned char)text[b - 1])) --b;
    std::string s(text.substr(a, b - a));
    if (s.empty()) return s;
    // The lower-case copy serves only to recognise the scheme in any case. The result keeps the
    // original spelling, since the case of a path can matter.
    std::string lower = s;
    for (char& c : lower) c = char(std::tolower((unsigned char)c));
    size_t schemeEnd = 0;
    if (lower.starts_with("http://"))
        schemeEnd = 7;
    else if (lower.starts_with("https://"))
        schemeEnd = 8;
    else if (lower.starts_with("file://"))
        schemeEnd = 7;
    else
        return std::nullopt;
    if (s.size() == schemeEnd) return std::nullopt;
    for (char c : s)
        if ((unsigned char)c <= 0x20) return std::nullopt;
    while (s.size() > schemeEnd + 1 && s.back() == '/') s.pop_back();
    return s;
}

// Holds default settings until LoadCurrent has run. LoadCurrent assigns into this same object, so
// references taken earlier see the new values.
DeploymentConfig& DeploymentConfig::Current() {
    static DeploymentConfig config;
    return config;
}

// Takes the flags it knows out of argv and moves the others down in their old order, so that later
// argument handling sees only what is left. Both "--flag value" and "--flag=value" work, and the
// last use of a flag wins.
bool DeploymentConfig::TakeArgs(int& argc, char** argv, std::string& error) {
    PendingArgs& p = Pending();
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        std::optional<std::string> PendingArgs::*field = nullptr;
        std::string_view flag;
        if (a == "--config" || a.starts_with("--config=")) {
            field = &PendingArgs::configFile;
            flag = "--config";
        }
        // The character behind the name must be '=', so a longer flag that merely begins with one
        // of these names is left for others.
        for (const auto& f : kAddressFlags) {
            size_t n = std::strlen(f.flag);
            if (a == f.flag || (a.size() > n && a.starts_with(f.flag) && a[n] == '=')) {
                field = f.field;
                flag = f.flag;
            }
        }
        if (!field) {
            argv[kept++] = argv[i];
            continue;
        }
        std::string value;
        // Only the '=' form can be longer than the flag itself. "--content-base=" gives an empty
        // value, which clears the address from the file. In the other form the next argument is
        // taken as it stands, even if it starts with dashes.
        if (a.size() > flag.size()) {
            value = std::string(a.substr(flag.size() + 1));
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = std::string(flag) + " needs a value";
            return false;
        }
        if (field != &PendingArgs::configFile) {
            auto addr = NormaliseServiceAddress(value);
            if (!addr) {
                error = std::string(flag) + ": not an http, https or file address: " + value;
                return false;
            }
            value = *addr;
        }
        p.*field = value;
    }
    // The shortened list ends in a null pointer again, as main's argv does, for code that walks it
    // without using argc.
    argc = kept;
    argv[argc] = nullptr;
    return true;
}

// Fails only if the text is not valid JSON or not an object, and then leaves `out` as it was.
// Anything wrong with a single key is logged and the rest still applies. The file is read as
// hand-written, so it may hold comments.
bool DeploymentConfig::Parse(std::string_view text, DeploymentConfig& out, std::string& error) {
    auto doc = Json::Parse(text, error);
    if (!doc) return false;
    if (!doc->IsObject()) {
        error = "the settings must be one JSON object";
        return false;
    }
    // Starting from a copy of `out` means that keys missing from the file keep the values the
    // caller passed in.
    DeploymentConfig c = out;
    // Walks the members in order instead of looking each one up, so that unknown keys are noticed.
    // If a key is repeated, its last valid value stays.
    for (const auto& [key, v] : doc->Members()) {
        if (key == "contentBase")
            ReadAddress(v, "contentBase", c.contentBase);
        else if (key == "categoryBase")
            ReadAddress(v, "categoryBase", c.categoryBase);
        else if (key == "audioBase")
            ReadAddress(v, "audioBase", c.audioBase);
        else if (key == "catalogBase")
            ReadAddress(v, "catalogBase", c.catalogBase);
        else if (key == "connectTimeout")
            ReadSeconds(v, "connectTimeout", c.connectTimeoutSeconds);
        else if (key == "stallTimeout")
            ReadSeconds(v, "stallTimeout", c.stallTimeoutSeconds);
        else if (key == "fullScreen") {
            if (v.IsBool())
                c.fullScreen = v.AsBool();
            else
                Log::Error("deployment settings: \"fullScreen\" must be true or false");
        } else if (key == "location") {
            // Get gives null if the value is not an object, so the lookups can come before the
            // type check. Both coordinates must be good before either is stored, so the location
            // never mixes old and new values.
            const Json* lat = v.Get("latitude");
            const Json* lng = v.Get("longitude");
            if (v.IsObject() && lat && lng && lat->IsNumber() && lng->IsNumber() && lat->AsNumber() >= -90 &&
                lat->AsNumber() <= 90 && lng->AsNumber() >= -180 && lng->AsNumber() <= 180) {
                c.hasLocation = true;
                c.latitude = lat->AsNumber();
                c.longitude = lng->AsNumber();
            } else {
                Log::Error(
                    "deployment settings: \"location\" needs a latitude in [-90, 90] and a longitude in [-180, 180]");
            }
        } else if (key == "window") {
            const Json* w = v.Get("width");
            const Json* h = v.Get("height");
            // The limits are inclusive, and they keep the conversion to int below in range. A
            // fraction is cut off: 800.5 becomes 800.
            auto size = [](const Json* j) {
                return j && j->IsNumber() && j->AsNumber() >= 64 && j->AsNumber() <= 16384;
            };
            if (v.IsObject() && size(w) && size(h)) {
                c.windowWidth = int(w->AsNumber());
                c.windowHeight = int(h->AsNumber());
            } else {
                Log::Error("deployment settings: \"window\" needs a width and a height between 64 and 16384");
            }
        } else {
            Log::Warning("deployment settings: unknown key \"" + key + "\" ignored");
        }
    }
    out = c;
    return true;
}

bool DeploymentConfig::LoadFile(const std::filesystem::path& file, DeploymentConfig& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (!Parse(ss.str(), out, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    return true;
}

// From weakest to strongest, the sources are the defaults, the file and the flags. A file that
// cannot be read is logged and start-up goes on with the other two.
void DeploymentConfig::LoadCurrent() {
    const PendingArgs& p = Pending();
    DeploymentConfig c;
    std::error_code ec;
    std::filesystem::path file = p.configFile ? std::filesystem::path(*p.configFile) : Paths::DeploymentConfigFile();
    // A file named on the command line is opened without asking whether it exists, so a wrong path
    // is logged as an error. The usual file may be absent without a message. The error code keeps
    // the check from throwing.
    if (p.configFile || std::filesystem::exists(file, ec)) {
        std::string error;
        if (LoadFile(file, c, error))
            Log::Info("deployment settings: " + file.string());
        else
            Log::Error("deployment settings not read: " + error);
    }
    if (p.contentBase) c.contentBase = *p.contentBase;
    if (p.categoryBase) c.categoryBase = *p.categoryBase;
    if (p.audioBase) c.audioBase = *p.audioBase;
    if (p.catalogBase) c.catalogBase = *p.catalogBase;
    // Comes after the flags, so the packaged folder is used only if neither the file nor the
    // command line gave an audio address. If that folder does not exist either, the address stays
    // empty.
    if (c.audioBase.empty()) {
        auto packaged = Paths::Packaged("audioAndlrc");
        if (std::filesystem::is_directory(packaged, ec))
            c.audioBase = "file://" + std::filesystem::absolute(packaged, ec).lexically_normal().string();
    }
    if (c.contentBase.empty()) Log::Info("deployment settings: no content service set, packaged content is used");
    // Published before the timeouts are applied, and only once all sources are merged, so
    // Current() never shows a half-built state.
    Current() = c;
    c.ApplyTo(WebClient::Default());
}

// Passes on the two timeouts only, connect before stall and both in seconds; the addresses are
// left for other code to read from the settings.
void DeploymentConfig::ApplyTo(WebClient& client) const {
    client.SetTimeouts({connectTimeoutSeconds, stallTimeoutSeconds});
}

}  // namespace engine
