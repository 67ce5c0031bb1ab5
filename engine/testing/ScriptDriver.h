#pragma once
// Scripted interaction: taps, drags, pinches, wheels and typing fed through the real input
// feed (Input::Feed*, and the desktop's wheel rule), with real frames run in between, so the
// gesture recognizers, the behaviours and the UI event system see exactly what a finger or a
// mouse would give them. Nothing here calls a handler directly.
//
// Targets are found the way a person finds them: by what the screen shows. A target that is
// missing, switched off, of no size, off the screen, faded out, not interactable, covered by
// something else or hidden behind an object makes the action fail with a reason that names it;
// the action then feeds nothing.
//
// Frames are run by the owner's frame function, so tests (TestWorld, fixed 1/60 s frames) and
// the player (its own window loop) drive input the same way. The same commands come as text,
// one a line (RunScript), for the player's --script.
//
// Lifetime: a driver refers to its world and runs only while it lives; it owns nothing of it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace engine {

class SceneObject;
class World;

// What an action came to: done, or why it could not be done.
struct ActionResult {
    std::string error;  // empty when done

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
    static ActionResult Done() { return {}; }
    static ActionResult Fail(std::string why) { return {std::move(why)}; }
};

struct CaptureResult : ActionResult {
    Image image;  // bottom row first, as the screen is read
};

class ScriptDriver {
public:
    // Runs one whole frame; false when the program is ending and runs no more frames.
    using FrameFn = std::function<bool()>;
    // The frame rate that turns the script's seconds into frames of movement.
    static constexpr float kNominalFrameRate = 60.0f;

    ScriptDriver(World& world, FrameFn frame);

    // A touch that goes down at the point, stays one frame and lifts there (three frames).
    ActionResult Tap(Vector2 screenPoint);
    // The object at a slash path from a root ("Canvas/panelTop/btnBack"; a bare name is also
    // looked for anywhere): a UI element at the centre of its rectangle on the screen, any
    // other object where its position shows through the main camera.
    ActionResult Tap(std::string_view path);
    // The one visible, interactable label (Text) whose text, with or without its rich-text
    // tags, is `text`, tapped at the centre of its rectangle.
    ActionResult TapText(std::string_view text);
    // Where the world position shows through the main camera; fails when it is behind the
    // camera, off the screen, behind a collider or under the UI.
    ActionResult TapWorld(Vector3 worldPosition);
    // Down at `from`, `frames` equal steps to `to`, lifted there in one more frame.
    ActionResult Drag(Vector2 from, Vector2 to, int frames);
    // Two fingers on a horizontal line through `centre`, `startDistance` apart, moved in
    // `frames` equal steps to `endDistance` apart, then lifted together.
    ActionResult Pinch(Vector2 centre, float startDistance, float endDistance, int frames);
    // The mouse moved to the point (one frame), then the wheel turned by `notches` (positive
    // away from the user) in the next.
    ActionResult Scroll(Vector2 point, float notches);
    // Typed text (UTF-8), as a keyboard or an input method commits it, in one frame, to the
    // focused field; fails when no field is focused.
    ActionResult Type(std::string_view text);
    ActionResult WaitFrames(int frames);
    // Frames until at least `seconds` of unscaled time went by (at least one frame).
    ActionResult WaitSeconds(float seconds);
    // True as soon as `condition` holds (checked before the first frame and after each);
    // false when `maxFrames` frames ran out first or the program ended.
    bool WaitUntil(const std::function<bool()>& condition, int maxFrames);
    // The current picture: the scene and the UI drawn now by the live render pipeline and
    // read back. Fails when there is no GL context (a null renderer draws no pixels).
    static CaptureResult Capture();
    // Capture() written to a PNG file (its folder is created).
    static ActionResult Screenshot(const std::string& path);

    // Where a UI element or an object would be tapped, with the same checks as the taps.
    ActionResult Locate(std::string_view path, Vector2& screenPoint);
    ActionResult LocateText(std::string_view text, Vector2& screenPoint);

    // The command language, one command a line; blank lines and lines starting with '#'
    // are skipped. Screen points are pixels from the lower-left corner, y up.
    //   tap PATH | tap X Y      tap-text TEXT         tap-world LAT LNG
    //   drag X1 Y1 X2 Y2 SECONDS                      wheel N [X Y]
    //   type TEXT               wait SECONDS          screenshot FILE.png     quit
    struct ScriptHooks {
        // A place on the globe (degrees) as a world position; unset, tap-world fails.
        std::function<std::optional<Vector3>(float latitude, float longitude, std::string& error)> geoToWorld;
    };
    struct ScriptOutcome {
        bool ok = true;
        int line = 0;         // of the failed command
        std::string command;  // the failed command as written
        std::string error;
        bool quit = false;  // ended by `quit`, not by the end of the text
        explicit operator bool() const { return ok; }
        // "line 7: tap-text 开始 Start: ..."
        std::string Describe() const;
    };
    ScriptOutcome RunScript(std::string_view text, const ScriptHooks& hooks = {});
    // One command line (not blank, not a comment). `quit` is set by the quit command.
    ActionResult RunCommand(std::string_view line, const ScriptHooks& hooks, bool& quit);

    // True once the frame function said the program is ending.
    bool stopped() const { return _stopped; }

private:
    bool Frame();
    ActionResult Finish(std::string_view what);
    ActionResult TapAt(Vector2 p);
    ActionResult LocateObject(SceneObject& o, Vector2& screenPoint);
    ActionResult LocateWorld(Vector3 world, const SceneObject* target, Vector2& screenPoint);

    World& _world;
    FrameFn _frame;
    bool _stopped = false;
};

}  // namespace engine
