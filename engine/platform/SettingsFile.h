#pragma once
// Settings a person writes by hand for one installation of a program: one JSON object, comments
// allowed, each member a setting, and command-line flags that override them. The program gives
// each setting its meaning; this reads the text and takes the flags out of the argument list.
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/json/Json.h"

namespace engine {

struct SettingsFile {
    // The settings object of `text`; null with `error` ("line L, column C: ...") when the text
    // is not JSON or not a single object.
    static std::optional<Json> Parse(std::string_view text, std::string& error);
    // The same for a file; the error names the file.
    static std::optional<Json> Load(const std::filesystem::path& file, std::string& error);
};

struct CommandLineFlag {
    std::string_view name;   // with its dashes: "--config"
    bool takesValue = true;  // false: a switch such as "--fullscreen"
};

// The flags found, by name; a switch maps to "". A flag given twice keeps its last value.
using CommandLineValues = std::map<std::string, std::string, std::less<>>;

// Takes the listed flags out of argv ("--flag VALUE" or "--flag=VALUE"; a switch alone) into
// `values`. argc shrinks, the other arguments keep their order, and argv[argc] becomes null, so
// a later parser sees only its own flags. False with `error` naming the flag when one that
// needs a value has none or a switch is given one.
bool TakeCommandLineFlags(int& argc, char** argv, std::span<const CommandLineFlag> flags, CommandLineValues& values,
                          std::string& error);

}  // namespace engine
