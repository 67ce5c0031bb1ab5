#include "app/main/MainManager.h"

#include "engine/core/Time.h"
#include "engine/scene/ComponentRegistry.h"

MainManager* MainManager::Instance = nullptr;

void MainManager::Awake() {
    engine::Application::targetFrameRate = 60;
    Instance = this;
}

void MainManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

GLOBE_COMPONENT(MainManager);
