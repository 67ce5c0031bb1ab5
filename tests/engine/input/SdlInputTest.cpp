// SDL events as the desktop player receives them, turned into input: the left button as a
// touch, the wheel as a pinch, touch-screen fingers as touches, keys and text. The events are
// built by hand; SDL's coordinates have y down from the top of a 1280 x 720 window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/testing/TestWorld.h"

using namespace engine;

namespace {

// The builders start from a zeroed event and set only the fields a test needs, so the rest never
// holds stray data.
struct SdlInputTest : ::testing::Test {
    TestWorld tw;
    // Both pairs of sizes are equal, so positions are not scaled, only turned upside down: SDL's y
    // of 120 becomes 720 - 120 = 600.
    void SetUp() override { SdlInput::SetWindowSize(1280, 720, 1280, 720); }

    // which names the mouse the event came from. SDL uses the special id SDL_TOUCH_MOUSEID for
    // mouse events it makes out of touches.
    static SDL_Event Button(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        e.button.which = which;
        return e;
    }
    static SDL_Event Motion(int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.which = which;
        return e;
    }
    // SDL gives the wheel movement both as a whole number and as a float, so both are filled in.
    // The cast drops fractions.
    static SDL_Event Wheel(float y, bool flipped = false) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.y = int(y);
        e.wheel.preciseY = y;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        return e;
    }
    // SDL gives finger positions as fractions of the window from 0 to 1, not in pixels. The touch
    // device is the same for all fingers here, so they differ only by finger id.
    static SDL_Event Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 42;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // A repeat other than 0 marks a key-down that the system generates while the key is held.
    static SDL_Event Key(Uint32 type, SDL_Keycode k, int repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = k;
        e.key.repeat = Uint8(repeat);
        return e;
    }
};

}  // namespace

TEST_F(SdlInputTest, LeftButtonDragIsTouchZeroInPixelsFromTheBottom) {
    SdlInput::HandleEvent(Button(SDL_MOUSEBUTTONDOWN, 100, 120));
    tw.Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(100, 600));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));

    SdlInput::HandleEvent(Motion(110, 100));
    tw.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // SDL's y went from 120 to 100, which is up the screen, so the movement in y is plus 20.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(10, 20));
    EXPECT_EQ(Input::mousePosition(), Vector2(110, 620));

    SdlInput::HandleEvent(Button(SDL_MOUSEBUTTONUP, 110, 100));
    tw.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));

    // Moving without a button is no touch; the right button is a button only.
    SdlInput::HandleEvent(Motion(5, 5));
    SdlInput::HandleEvent(Button(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_BUTTON_RIGHT));
    tw.Step();
    // The dragged touch has gone by this frame, and neither the plain motion nor the right button
    // made a new one.
    EXPECT_EQ(Input::touchCount(), 0);
    // The right button is number 1 in Input, whereas SDL numbers it 3.
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
}

TEST_F(SdlInputTest, WheelScrollsAndPinches) {
    SdlInput::HandleEvent(Wheel(2));
    tw.Step();
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, 2));
    // Each notch multiplies by the step, so two notches give its square.
    EXPECT_NEAR(Input::pinchScale(), std::pow(SdlInput::wheelPinchStep, 2.0f), 1e-5);

    SdlInput::HandleEvent(Wheel(1, /*flipped=*/true));
    tw.Step();
    // A flipped wheel reports the opposite sign, so 1 is read as -1, and the pinch factor becomes
    // one divided by the step.
    EXPECT_EQ(Input::mouseScrollDelta(), Vector2(0, -1));
    EXPECT_NEAR(Input::pinchScale(), 1.0f / SdlInput::wheelPinchStep, 1e-5);
}

TEST_F(SdlInputTest, TouchScreenFingersAreTouchesAndTheirMouseCopiesAreDropped) {
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 1001, 0.25f, 0.5f));
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 1002, 0.75f, 0.5f));
    // What SDL makes of the first finger for mouse-only programs.
    SdlInput::HandleEvent(Button(SDL_MOUSEBUTTONDOWN, 320, 360, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    tw.Step();
    // Two and not three: the mouse press at the first finger's place carries the touch id and is
    // dropped.
    ASSERT_EQ(Input::touchCount(), 2);
    // 0.25 of 1280 is 320 and half of 720 is 360. The second finger's 0.75 gives 960.
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(320, 360));
    EXPECT_EQ(Input::GetTouch(1).position, Vector2(960, 360));
    // Only that the ids differ is checked; SDL's own numbers need not be kept.
    EXPECT_NE(Input::GetTouch(0).fingerId, Input::GetTouch(1).fingerId);

    SdlInput::HandleEvent(Finger(SDL_FINGERMOTION, 1002, 0.75f, 0.25f));
    SdlInput::HandleEvent(Finger(SDL_FINGERUP, 1001, 0.25f, 0.5f));
    tw.Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Moved);
    // The finger rose from 0.5 to 0.25 of the height measured from the top, a quarter of 720
    // upwards. It is still at index 1, because the ended touch keeps its place for this frame.
    EXPECT_EQ(Input::GetTouch(1).deltaPosition, Vector2(0, 180));
}

TEST_F(SdlInputTest, KeysWithoutRepeatsAndTypedText) {
    SdlInput::HandleEvent(Key(SDL_KEYDOWN, SDLK_t));
    tw.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::T));
    // The repeat must not count as a new press, though the key goes on being held.
    SdlInput::HandleEvent(Key(SDL_KEYDOWN, SDLK_t, 1));
    tw.Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::T));
    EXPECT_TRUE(Input::GetKey(KeyCode::T));
    SdlInput::HandleEvent(Key(SDL_KEYUP, SDLK_t));
    // The back key that Android devices send is treated as Escape.
    SdlInput::HandleEvent(Key(SDL_KEYDOWN, SDLK_AC_BACK));
    tw.Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::T));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // SDL's event holds the text in a fixed array, so the copy is limited to its size and always
    // ends with a zero byte.
    SDL_strlcpy(text.text.text, "北京", sizeof(text.text.text));
    EXPECT_TRUE(SdlInput::HandleEvent(text));
    tw.Step();
    EXPECT_EQ(Input::inputString(), "北京");
}
