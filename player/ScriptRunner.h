#pragma once
// The player's --script FILE: the commands of engine::ScriptDriver, one a line, run on the
// player's own frames (window or headless), so a bug report or a check replays what a person
// did. The globe's places (tap-world LAT LNG) are found here, above the engine, which knows
// nothing of globes.
#include <optional>
#include <string>

#include "engine/core/Math.h"
#include "engine/testing/ScriptDriver.h"

// Where a place (degrees) of the running scene's globe is in the world: the globe model's
// local point 10·(cos lat·cos lng, sin lat, cos lat·sin lng) through its transform. None, with
// `error` set, when the scene has no globe or the place is on the side turned away from the
// main camera.
std::optional<engine::Vector3> GlobeWorldPoint(float latitude, float longitude, std::string& error);

// What the player's scripts know beyond the engine: the globe's places.
engine::ScriptDriver::ScriptHooks GlobeScriptHooks();

// Runs the script file on the driver. On a failed command (or an unreadable file) prints one
// line naming the file, the line number, the command and the target, and returns 1; returns 0
// when the script ran to its end or quit.
int RunScriptFile(const std::string& path, engine::ScriptDriver& driver);
