/*
 * Builds tweens that move one property of a UI object to an end value. Each function supplies only
 * a getter and a setter for its property; Linked adds the null check, the life link and the id.
 */
#include "engine/ui/UITweens.h"

namespace engine {
namespace {

// The id is made from the target alone, so tweens of different properties on one object share it.
template <class T, class Get, class Set, class V>
TweenHandle Linked(T* target, Get get, Set set, const V& end, float duration) {
    // A null target yields an empty handle and starts no tween.
    if (!target) return {};
    Ref<T> ref(target);
    // Both callbacks outlive this call, so they hold the Ref by value and test it at each use.
    // With the target gone, the getter gives V{} and the setter does nothing.
    return Tweens::To([ref, get]() { return ref ? get(*ref.get()) : V{}; },
                      [ref, set](V v) {
                          if (ref) set(*ref.get(), v);
                      },
                      end, duration)
        .SetLink(target->LifeToken())
        .SetId(TweenIdOf(target));
}

}  // namespace

TweenHandle DOAnchorPos(RectTransform* rt, Vector2 end, float duration) {
    return Linked(
        rt, [](RectTransform& r) { return r.anchoredPosition(); },
        [](RectTransform& r, Vector2 v) { r.SetAnchoredPosition(v); }, end, duration);
}

TweenHandle DOAnchorPosX(RectTransform* rt, float end, float duration) {
    return Linked(
        rt, [](RectTransform& r) { return r.anchoredPosition().x; },
        [](RectTransform& r, float v) { r.SetAnchoredPositionX(v); }, end, duration);
}

TweenHandle DOAnchorPosY(RectTransform* rt, float end, float duration) {
    return Linked(
        rt, [](RectTransform& r) { return r.anchoredPosition().y; },
        [](RectTransform& r, float v) { r.SetAnchoredPositionY(v); }, end, duration);
}

TweenHandle DOSizeDelta(RectTransform* rt, Vector2 end, float duration) {
    return Linked(
        rt, [](RectTransform& r) { return r.sizeDelta(); }, [](RectTransform& r, Vector2 v) { r.SetSizeDelta(v); }, end,
        duration);
}

TweenHandle DOFade(CanvasGroup* g, float end, float duration) {
    return Linked(
        g, [](CanvasGroup& c) { return c.alpha; }, [](CanvasGroup& c, float v) { c.alpha = v; }, end, duration);
}

TweenHandle DOFade(Graphic* g, float end, float duration) {
    return Linked(
        g, [](Graphic& c) { return c.color.a; }, [](Graphic& c, float v) { c.color.a = v; }, end, duration);
}

// Writes the whole colour, alpha included, so it competes with a DOFade running on the same
// Graphic.
TweenHandle DOColor(Graphic* g, Color end, float duration) {
    return Linked(
        g, [](Graphic& c) { return c.color; }, [](Graphic& c, Color v) { c.color = v; }, end, duration);
}

}  // namespace engine
