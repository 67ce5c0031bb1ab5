/*
 * Mirrors another rectangle onto this object's own each frame, doing nothing while either is
 * missing.
 */
#include "app/ui/AutoRectTransform.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/RectTransform.h"

void AutoRectTransform::Awake() {
    _rt = engine::RectTransform::Of(gameObject());
}

void AutoRectTransform::Update() {
    if (!rt || !_rt) return;
    // Anchors and pivot are not copied; they stay this object's own.
    _rt->SetAnchoredPosition(rt->anchoredPosition());
    _rt->SetSizeDelta(rt->sizeDelta());
}

GLOBE_COMPONENT(AutoRectTransform, FIELD(rt));
