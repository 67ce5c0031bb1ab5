#pragma once
// Where this installation finds its services, and how its window opens. Every address is a
// setting; none is built in. An empty content address means "no service": the view then runs
// from its packaged documents.
//
// Read from `globe.json` beside the packaged data folder (or the file named by --config);
// comments are allowed:
//   {
//     "contentBase":  "https://content.example",          // the five documents, switches
//     "categoryBase": "https://category.example",         // the older category endpoints
//     "audioBase":    "https://storage.example/audioAndlrc",  // or "file:///.../audioAndlrc"
//     "catalogBase":  "https://storage.example/catalog",  // remote asset catalog and bundles
//     "connectTimeout": 10, "stallTimeout": 20,            // seconds
//     "location": { "latitude": 39.9, "longitude": 116.4 },
//     "window": { "width": 1280, "height": 720 }, "fullScreen": false
//   }
// and overridden by the player's flags --content-base, --category-base, --audio-base and
// --catalog-base (each "--flag URL" or "--flag=URL").
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class WebClient;

struct DeploymentConfig {
    std::string contentBase;
    std::string categoryBase;
    std::string audioBase;
    std::string catalogBase;
    double connectTimeoutSeconds = 10.0;
    double stallTimeoutSeconds = 20.0;
    bool hasLocation = false;
    double latitude = 0.0;
    double longitude = 0.0;
    int windowWidth = 1280;
    int windowHeight = 720;
    bool fullScreen = false;

    // The settings in force. Defaults until LoadCurrent (or a test) fills them.
    static DeploymentConfig& Current();

    // Takes --config and the four address flags out of argv (argc shrinks; the rest keep their
    // order) so that the player's own parser sees only its flags. False with `error` on a flag
    // without a value or an address that is not http, https or file.
    static bool TakeArgs(int& argc, char** argv, std::string& error);
    // Fills Current(): the file (--config, else globe.json beside the packaged data folder,
    // which may be absent), then the flags over it; with no audio address, the packaged
    // "audioAndlrc" folder when there is one. Applies the timeouts to the default web client.
    // Problems are logged; whatever could be read is kept.
    static void LoadCurrent();

    // Reads settings text over `out`. Keys that are wrong are logged and skipped; false only
    // when the text is not a JSON object (then `out` is untouched).
    static bool Parse(std::string_view text, DeploymentConfig& out, std::string& error);
    static bool LoadFile(const std::filesystem::path& file, DeploymentConfig& out, std::string& error);

    void ApplyTo(WebClient& client) const;
};

// An address setting as it will be used: surrounding spaces and trailing slashes removed.
// Empty when `text` is not an http, https or file address (an empty text stays empty).
std::optional<std::string> NormaliseServiceAddress(std::string_view text);

}  // namespace engine
