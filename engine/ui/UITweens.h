#pragma once
// Tweens of UI values. Each tween is linked to its target's life: destroying the object kills
// the tween before it touches the target again.
#include "engine/tween/TweenManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace engine {

TweenHandle DOAnchorPos(RectTransform* rt, Vector2 endValue, float duration);
TweenHandle DOAnchorPosX(RectTransform* rt, float endValue, float duration);
TweenHandle DOAnchorPosY(RectTransform* rt, float endValue, float duration);
TweenHandle DOSizeDelta(RectTransform* rt, Vector2 endValue, float duration);
TweenHandle DOFade(CanvasGroup* group, float endValue, float duration);
TweenHandle DOFade(Graphic* graphic, float endValue, float duration);
TweenHandle DOColor(Graphic* graphic, Color endValue, float duration);

}  // namespace engine
