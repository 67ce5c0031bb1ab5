/*
 * Runs a script file through the driver and turns the outcome into an exit code. The driver gets
 * GlobeWorldPoint as a hook, which turns a latitude and longitude into a world point or an error
 * text.
 */
#include "player/ScriptRunner.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthPoints.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

std::optional<engine::Vector3> GlobeWorldPoint(float latitude, float longitude, std::string& error) {
    // The camera operator's globe comes first; the EarthPoints object is used only when that is
    // missing.
    engine::Transform* globe = CamOp::Intance ? CamOp::Intance->_transEarth.get() : nullptr;
    if (!globe && EarthPoints::Instance && EarthPoints::Instance->gameObject())
        globe = &EarthPoints::Instance->gameObject()->transform();
    if (!globe) {
        error = "there is no globe in this scene";
        return std::nullopt;
    }
    // Conversion takes longitude first, the reverse of this function's parameters.
    const engine::Vector3 place = globe->TransformPoint(EarthExtention::Conversion({longitude, latitude}));
    // The globe has no collider of its own, so its near side hiding the far one is decided
    // here: a place whose surface faces away from the camera cannot be seen.
    if (engine::Camera* cam = engine::Camera::main()) {
        const engine::Vector3 outward = place - globe->position();
        const engine::Vector3 toCamera = cam->transform().position() - place;
        // With a globe of radius 10 at the origin and the camera at (30,0,0), the place (10,0,0)
        // gives 10*20 = 200 and passes; (0,0,10) gives 10*-10 = -100 and is refused. Zero, the
        // exact horizon, is refused too. Without a main camera no place is refused.
        if (engine::Vector3::Dot(outward, toCamera) <= 0) {
            error = "the place is on the far side of the globe";
            return std::nullopt;
        }
    }
    return place;
}

engine::ScriptDriver::ScriptHooks GlobeScriptHooks() {
    engine::ScriptDriver::ScriptHooks hooks;
    hooks.geoToWorld = &GlobeWorldPoint;
    return hooks;
}

int RunScriptFile(const std::string& path, engine::ScriptDriver& driver) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "globe: script %s: cannot be read\n", path.c_str());
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The whole file is read before the first command runs, so later edits to it don't affect this
    // run.
    const engine::ScriptDriver::ScriptOutcome out = driver.RunScript(text.str(), GlobeScriptHooks());
    if (!out) {
        std::fprintf(stderr, "globe: script %s %s\n", path.c_str(), out.Describe().c_str());
        return 1;
    }
    engine::Log::Info("script " + path + ": " + out.Describe());
    return 0;
}
