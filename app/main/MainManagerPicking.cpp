// What globe picking asks of the main controller: a route stop's record and the turn of the sky.
#include <string>

#include "app/main/MainManager.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Lighting.h"
#include "engine/render/Material.h"

using engine::Log;

const Entities::Line::AllData* MainManager::GetLineData(int32_t id1, int32_t id2) const {
    if (lineRoot.content)
        for (const Entities::Line::Content& route : *lineRoot.content) {
            if (route.id != id1 || !route.allData) continue;
            for (const Entities::Line::AllData& stop : *route.allData)
                if (stop.id == id2) return &stop;
        }
    Log::Error("路线 " + std::to_string(id1) + " 没有站点 " + std::to_string(id2));
    return nullptr;
}

void MainManager::RotateSkybox(float f) {
    // The main camera's own sky, else the scene's.
    std::shared_ptr<engine::Material> sky;
    if (engine::Camera* cam = engine::Camera::main())
        if (auto* box = cam->gameObject()->GetComponent<engine::Skybox>()) sky = box->material;
    if (!sky) sky = engine::RenderSettings::skybox;
    if (sky) sky->SetFloat("_Rotation", sky->GetFloat("_Rotation") + f);
}
