#pragma once
// Where this installation of the view finds its services, and how its window opens. Every
// address is a setting; none is built in. An empty content address means "no service": the
// view then runs from its packaged documents.
//
// Read from `globe.json` beside the packaged data folder (or the file named by --config);
// comments are allowed:
//   {
//     "contentBase":  "https://content.example",          // the five documents, switches
//     "categoryBase": "https://category.example",         // the category and search endpoints
//     "audioBase":    "https://storage.example/audioAndlrc",  // or "file:///.../audioAndlrc"
//     "catalogBase":  "https://storage.example/catalog",  // remote asset catalog and bundles
//     "connectTimeout": 10, "stallTimeout": 20,            // seconds
//     "minBytesPerSecond": 1024, "requestTimeout": 300,    // speed floor, whole-request limit
//     "configDeadline": 4,                                 // seconds for all five documents
//     "location": { "latitude": 39.9, "longitude": 116.4 }, // the desktop's position
//     "window": { "width": 1280, "height": 720 }, "fullScreen": false,
//     "time": "2027-01-02T20:00:00+08:00"                  // the sky's moment; none: the clock
//   }
// and overridden by the player's flags --content-base, --category-base, --audio-base,
// --catalog-base (each "--flag URL" or "--flag=URL"), --size WxH, --fullscreen and
// --location LAT,LNG and --time ISO8601.
//
// Lifetime: one ViewSettings per Engine (Current()), defaults until LoadCurrent or a test
// fills it, so every test case starts from the defaults.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/WebClient.h"

struct ViewSettings {
    std::string contentBase;
    std::string categoryBase;
    std::string audioBase;
    std::string catalogBase;
    engine::WebTimeouts timeouts;
    // Seconds the start waits for the five content documents together; whatever is not in by
    // then comes from its packaged configuration text. The five are small (a few hundred KB in
    // all) and arrive in well under a second from a service that works; 4 s still lets a slow
    // mobile link through, yet keeps a silent or drip-feeding service from holding the globe
    // back for longer than a child will wait for it.
    double configDeadline = 4.0;
    bool hasLocation = false;
    double latitude = 0.0;
    double longitude = 0.0;
    // The moment the sky (the Sun's light, the Moon's phase) shows, seconds since 1970 UTC;
    // without one the system clock's. A fixed time lets a class see night over one city.
    bool hasTime = false;
    double time = 0.0;
    int windowWidth = 1280;
    int windowHeight = 720;
    bool fullScreen = false;
    // The Android host's player class (JNI form, '/' between the parts; dots are taken too)
    // and its static field holding the current activity (app/startup/JniHostBridge.h).
    std::string hostPlayerClass = "org/globeview/host/GlobeViewPlayer";
    std::string hostActivityField = "currentActivity";

    // The settings in force, in the current engine.
    static ViewSettings& Current();

    // The settings file used without --config: globe.json beside the packaged data folder.
    static std::filesystem::path DefaultFile();

    // Takes --config and the view's flags out of argv (argc shrinks; the rest keep their
    // order) so that the player's own parser sees only its flags; they are kept for
    // LoadCurrent. False with `error` on a flag without a value, an address that is not http,
    // https or file, or a size that is not WIDTHxHEIGHT. The flags of an earlier call are
    // forgotten. A --location that is not LAT,LNG within the globe's ranges is refused too.
    static bool TakeArgs(int& argc, char** argv, std::string& error);
    // Fills Current(): the file (--config, else DefaultFile(), which may be absent), then the
    // flags over it; with no audio address, the packaged "audioAndlrc" folder when there is
    // one. Then hands the settings to the engine (Apply). Problems are logged; whatever could
    // be read is kept.
    static void LoadCurrent();

    // Reads settings text over `out`. Keys that are wrong are logged and skipped; false only
    // when the text is not a JSON object (then `out` is untouched).
    static bool Parse(std::string_view text, ViewSettings& out, std::string& error);
    static bool LoadFile(const std::filesystem::path& file, ViewSettings& out, std::string& error);
    // An ISO 8601 time ("2027-01-02T20:00:00+08:00": date, 'T' or a space, hours and minutes,
    // optional seconds and fraction, then 'Z', an offset +HH:MM, +HHMM or +HH, or nothing for
    // UTC) as seconds since 1970 UTC; none when the text is not one.
    static std::optional<double> ParseTime(std::string_view text);

    // The engine's side of the settings: the web client's timeouts, the asset catalog's remote
    // address, and the desktop location provider (the configured position, or none, so that
    // the location service fails).
    void Apply() const;
};
