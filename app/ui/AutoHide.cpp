/*
 * Compares the object's world z with kNearSideZ each frame and switches the components found in
 * Start to match.
 */
#include "app/ui/AutoHide.h"

#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"

void AutoHide::Start() {
    sr = GetComponent<engine::SpriteRenderer>();
    tmp = GetComponent<engine::TextMesh>();
    c = GetComponent<engine::BoxCollider>();
}

void AutoHide::Update() {
    const bool visible = transform().position().z < kNearSideZ;
    // The components are switched, not the object, so Update keeps running and can show them
    // again.
    if (sr) sr->SetEnabled(visible);
    if (tmp) tmp->SetEnabled(visible);
    if (c) c->enabled = visible;
}

GLOBE_COMPONENT(AutoHide);
