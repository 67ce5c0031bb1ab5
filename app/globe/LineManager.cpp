#include "app/globe/LineManager.h"

#include "app/globe/EarthLine.h"
#include "app/globe/EarthPoints.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;

LineManager* LineManager::Instance = nullptr;

void LineManager::Awake() {
    Instance = this;
}

void LineManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void LineManager::Start() {
    if (p) return;
    if (EarthPoints::Instance)
        if (engine::SceneObject* line = EarthPoints::Instance->gameObject()->FindChild("Line")) p = &line->transform();
    if (!p) Log::Error("LineManager: 地球下没有 Line");
}

void LineManager::AddLine(const engine::SceneObject& goLine) {
    if (!p) Start();
    engine::SceneObject* parent = p ? p->gameObject() : nullptr;
    engine::SceneObject* copy = engine::Instantiate(goLine, parent);
    if (!copy) return;
    copy->name = goLine.name;
    _lines.emplace_back(copy);
}

bool LineManager::IsLineAni() const {
    for (const auto& line : _lines)
        if (line)
            if (EarthLine* e = line->GetComponent<EarthLine>(); e && !e->AllLineEnd()) return true;
    return false;
}

void LineManager::StopLine() {
    Log::Info("LineManager.StopLine (stand-in): no route animation to stop yet");
}

void LineManager::FirstMovePos(int index, float& /*level*/, float& /*xPercent*/) const {
    Log::Info("LineManager.GetEarthLine (stand-in): route " + std::to_string(index) + " has no camera stops yet");
}

GLOBE_COMPONENT(LineManager, FIELD(p));
