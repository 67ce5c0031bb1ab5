/*
 * Keeps the current EarthPoints reachable through Instance while it lives, and runs two routines
 * on the children of its object: one shows the country outlines in turn, the other flies the
 * camera to China's shape. Both look their objects up by name when they run, and both pause with
 * the shared waitS.
 */
#include "app/globe/EarthPoints.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;

EarthPoints* EarthPoints::Instance = nullptr;

namespace {
// "yyyy-MM-dd HH:mm:ss fff" in local time.
std::string Stamp(bool millis) {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[48];
    std::strftime(text, sizeof text, millis ? "%Y-%m-%d %H:%M:%S" : "%Y/%m/%d %H:%M:%S", &tm);
    std::string s = text;
    if (millis) {
        // The remainder leaves the milliseconds within the second, padded to three digits: 7
        // becomes " 007", which fits the 8 bytes with its terminator.
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
        char f[8];
        std::snprintf(f, sizeof f, " %03d", int(ms));
        s += f;
    }
    return s;
}
}  // namespace

void EarthPoints::Awake() {
    Instance = this;
}

void EarthPoints::OnDestroy() {
    // A destroyed globe must not be reached through a dangling instance.
    if (Instance == this) Instance = nullptr;
}

void EarthPoints::Start() {
    Log::Info("EarthPoints" + Stamp(true));
}

engine::Routine EarthPoints::ShowCountries() {
    engine::SceneObject* gjxq = gameObject()->FindChild("Gjxq");
    // Without "Gjxq" the count is 0 and the walk ends at once. The count is taken before the first
    // wait; a child missing when its turn comes is skipped, though its wait still passes.
    const int n = gjxq ? gjxq->childCount() : 0;
    for (int i = 0; i < n; ++i) {
        if (engine::SceneObject* c = gjxq->GetChild(i)) {
            c->SetActive(true);
            // The outlines stay pickable while unseen: shown means drawn.
            if (auto* outline = c->GetComponentInChildren<engine::MeshRenderer>(true)) outline->SetEnabled(true);
        }
        co_await waitS;
    }
    Log::Error("ShowCountries" + Stamp(false));
}

void EarthPoints::MoveToChina1() {
    StartRoutine(MoveToChina());
}

engine::Routine EarthPoints::MoveToChina() {
    co_await waitS;
    engine::SceneObject* china = gameObject()->FindChild("Gjxq/zhongguo");
    if (!china) {
        Log::Error("Gjxq/zhongguo is null");
        co_return;
    }
    // The shape's position within "Gjxq" serves as the point to face.
    if (CamOp::Intance) CamOp::Intance->Move(china->transform().localPosition);
}

void EarthPoints::HideMyLocaion() {
    if (myLocation) myLocation->transform().localPosition = {0, 0, 0};
}

engine::Vector3 EarthPoints::Conversion(float lng, float lat) {
    return EarthExtention::Conversion({lng, lat});
}

GLOBE_COMPONENT(EarthPoints, FIELD(myLocation));
