#pragma once
// What a child sees of the markers: the screen rectangles of every marker picture and bubble
// drawn now, and of the sea names lying on the globe, measured through the main camera.
#include <algorithm>
#include <string>
#include <vector>

#include "app/globe/MarkerDeclutter.h"
#include "app/globe/MarkerHorizon.h"
#include "app/main/MainManager.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

namespace globe_test {

struct Seen {
    engine::SceneObject* object = nullptr;
    ScreenBox box;
    bool bubble = false;
};

// The screen box of a sprite as its object stands.
inline ScreenBox SpriteBox(const engine::SceneObject& o) {
    auto* sr = o.GetComponent<engine::SpriteRenderer>();
    const engine::Bounds b = sr->sprite->localBounds();
    const engine::Matrix4x4 m = o.transform().localToWorldMatrix();
    ScreenBox box{1e9f, 1e9f, -1e9f, -1e9f};
    for (engine::Vector3 c : {engine::Vector3(b.min().x, b.min().y, 0), engine::Vector3(b.max().x, b.min().y, 0),
                              engine::Vector3(b.max().x, b.max().y, 0), engine::Vector3(b.min().x, b.max().y, 0)}) {
        const engine::Vector3 s = engine::Camera::main()->WorldToScreenPoint(m.MultiplyPoint3x4(c));
        box.x0 = std::min(box.x0, s.x);
        box.y0 = std::min(box.y0, s.y);
        box.x1 = std::max(box.x1, s.x);
        box.y1 = std::max(box.y1, s.y);
    }
    return box;
}

inline bool OnScreen(const ScreenBox& b) {
    return b.x1 > 0 && b.y1 > 0 && b.x0 < float(engine::Screen::width) && b.y0 < float(engine::Screen::height);
}

// Every marker picture and bubble drawn now and at least partly on the screen.
inline std::vector<Seen> SeenMarkers(MainManager& mm, const MarkerDeclutter& d) {
    std::vector<Seen> out;
    for (auto& group : mm.earthSprites)
        for (auto& slot : group)
            for (auto& m : slot) {
                if (!m || !m->activeInHierarchy()) continue;
                auto* sr = m->GetComponent<engine::SpriteRenderer>();
                if (!sr || !sr->enabled() || !sr->sprite || sr->color.a <= 0) continue;
                const ScreenBox b = SpriteBox(*m);
                if (OnScreen(b)) out.push_back({m.get(), b, false});
            }
    for (auto& b : d.Bubbles())
        if (b && b->activeInHierarchy()) {
            const ScreenBox box = SpriteBox(*b);
            if (OnScreen(box)) out.push_back({b.get(), box, true});
        }
    return out;
}

// The sea and ocean names drawn now on the near side, as screen boxes.
inline std::vector<ScreenBox> SeenLabels(engine::SceneObject& earth) {
    std::vector<ScreenBox> out;
    const engine::Vector3 eye = engine::Camera::main()->transform().position();
    for (const char* path : {"Text", "Text (1)/Others"}) {
        engine::SceneObject* group = earth.FindChild(path);
        if (!group) continue;
        for (int i = 0; i < group->childCount(); ++i) {
            engine::SceneObject* text = group->GetChild(i)->FindChild("Text (LBL)");
            auto* mesh = text->GetComponent<engine::TextMesh>();
            if (!text->activeInHierarchy() || mesh->sharedMaterial()->GetColor("_FaceColor").a < 0.3f) continue;
            if (MarkerHorizon::Visibility(earth.transform().position(), 10, text->transform().position(), eye, 0) <= 0)
                continue;
            // The names are centred on their place (anchor MiddleCenter).
            const auto& layout = mesh->layout();
            const float u = mesh->unitsPerPixel();
            const float x0 = -0.5f * layout.width * u, y1 = 0.5f * layout.height * u;
            const engine::Matrix4x4 m = text->transform().localToWorldMatrix();
            ScreenBox box{1e9f, 1e9f, -1e9f, -1e9f};
            for (engine::Vector3 c : {engine::Vector3(x0, y1 - layout.height * u, 0), engine::Vector3(-x0, y1, 0),
                                      engine::Vector3(x0, y1, 0), engine::Vector3(-x0, y1 - layout.height * u, 0)}) {
                const engine::Vector3 s = engine::Camera::main()->WorldToScreenPoint(m.MultiplyPoint3x4(c));
                box.x0 = std::min(box.x0, s.x);
                box.y0 = std::min(box.y0, s.y);
                box.x1 = std::max(box.x1, s.x);
                box.y1 = std::max(box.y1, s.y);
            }
            out.push_back(box);
        }
    }
    return out;
}

}  // namespace globe_test
