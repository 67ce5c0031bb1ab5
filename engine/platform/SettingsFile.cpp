/*
 * Reads a settings object from text or a file, and separately strips known flags out of an
 * argument list. Load hands the file's text to Parse and puts the file name in front of any error,
 * so both accept the same input. Flags and file settings are not merged here.
 */
#include "engine/platform/SettingsFile.h"

#include <fstream>
#include <sstream>

namespace engine {

std::optional<Json> SettingsFile::Parse(std::string_view text, std::string& error) {
    auto doc = Json::Parse(text, error);
    if (!doc) return std::nullopt;
    if (!doc->IsObject()) {
        error = "the settings must be one JSON object";
        return std::nullopt;
    }
    return doc;
}

std::optional<Json> SettingsFile::Load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.string();
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    auto doc = Parse(ss.str(), error);
    if (!doc) error = file.string() + ": " + error;
    return doc;
}

bool TakeCommandLineFlags(int& argc, char** argv, std::span<const CommandLineFlag> flags, CommandLineValues& values,
                          std::string& error) {
    // The next free slot in argv. It starts after the program name and never passes i, so moving
    // an argument down overwrites none still unread.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        const CommandLineFlag* found = nullptr;
        // Requiring '=' after the name keeps --config from matching --configure.
        for (const CommandLineFlag& f : flags)
            if (a == f.name || (a.size() > f.name.size() && a.starts_with(f.name) && a[f.name.size()] == '='))
                found = &f;
        if (!found) {
            argv[kept++] = argv[i];
            continue;
        }
        const bool inline_ = a.size() > found->name.size();
        std::string value;
        if (!found->takesValue) {
            if (inline_) {
                error = std::string(found->name) + " takes no value";
                return false;
            }
        } else if (inline_) {
            value = std::string(a.substr(found->name.size() + 1));
        } else if (i + 1 < argc) {
            // The next argument is the value whatever it looks like, even if it is itself a listed
            // flag.
            value = argv[++i];
        } else {
            error = std::string(found->name) + " needs a value";
            return false;
        }
        values.insert_or_assign(std::string(found->name), std::move(value));
    }
    argc = kept;
    // The array needs a slot at this index even when nothing was removed; the argv given to main
    // has one.
    argv[argc] = nullptr;
    return true;
}

}  // namespace engine
