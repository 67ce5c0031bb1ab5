#pragma once
// A test world with a 1920 x 1080 screen, an event system and one scaled canvas, plus helpers
// to build rectangles and to touch the screen.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIComponents.h"

namespace engine::uitest {

inline ::testing::AssertionResult RectNear(const Rect& got, const Rect& want, float tol = 0.01f) {
    if (std::fabs(got.x - want.x) <= tol && std::fabs(got.y - want.y) <= tol &&
        std::fabs(got.width - want.width) <= tol && std::fabs(got.height - want.height) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rect " << got << ", wanted " << want;
}

class UIFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterUIComponents();
        Screen::width = 1920;
        Screen::height = 1080;
        es = world().CreateObject("EventSystem")->AddComponent<EventSystem>();
        canvasObject = world().CreateObject("Canvas");
        canvas = canvasObject->AddComponent<Canvas>();
        scaler = canvasObject->AddComponent<CanvasScaler>();
        canvas->UpdateLayout();
    }

    World& world() { return tw.world(); }

    // A rectangle under `parent` (the canvas when null).
    RectTransform* Make(const char* name, SceneObject* parent, Vector2 anchorMin, Vector2 anchorMax, Vector2 pos,
                        Vector2 size, Vector2 pivot = {0.5f, 0.5f}) {
        SceneObject* o = world().CreateObject(name, parent ? parent : canvasObject);
        RectTransform* rt = RectTransform::Ensure(*o);
        rt->SetAnchors(anchorMin, anchorMax);
        rt->SetPivot(pivot);
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(pos);
        return rt;
    }
    // A rectangle centred at `centre` (canvas units, from the lower left) of `size`.
    RectTransform* MakeAt(const char* name, SceneObject* parent, Vector2 centre, Vector2 size) {
        return Make(name, parent, {0, 0}, {0, 0}, centre, size);
    }

    void Frame(int n = 1) { tw.Step(n); }
    void TouchDown(Vector2 p, int id = 0) {
        Input::FeedTouchDown(id, p);
        Frame();
    }
    void TouchMove(Vector2 p, int id = 0) {
        Input::FeedTouchMove(id, p);
        Frame();
    }
    void TouchUp(Vector2 p, int id = 0) {
        Input::FeedTouchUp(id, p);
        Frame();
    }
    // Press, move in `steps` frames to `to`, release there.
    void Drag(Vector2 from, Vector2 to, int steps, int id = 0) {
        TouchDown(from, id);
        for (int i = 1; i <= steps; ++i) TouchMove(Vector2::Lerp(from, to, float(i) / float(steps)), id);
        TouchUp(to, id);
    }

    TestWorld tw;
    EventSystem* es = nullptr;
    SceneObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
    CanvasScaler* scaler = nullptr;
};

}  // namespace engine::uitest
