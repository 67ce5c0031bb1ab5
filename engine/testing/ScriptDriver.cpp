/*
 * Drives a running program as a user would: it feeds touches, wheel turns and text into the input
 * modules and steps frames so the program reacts. Targets named by path, label or world point
 * first go through a Locate method, which yields a screen point or the reason a tap would not
 * reach the target; TapAt then uses the point. Once the frame function returns false the driver
 * stays stopped, and Finish turns that into an error at the end of an action. RunScript feeds a
 * text line by line to RunCommand until a failure or quit.
 */
#include "engine/testing/ScriptDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/SdlInput.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderPipeline.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIRenderer.h"

namespace engine {
namespace {

// A point in front of a surface by less than this share of its distance still counts as on it:
// a marker lifted off the globe does not hide the place under it, the globe's near side hides
// its far side.
constexpr float kHiddenShare = 0.02f;

// Drops the leading slash, so messages show paths as scripts usually write them; Resolve accepts
// both forms.
std::string PathOf(const SceneObject& o) {
    std::string p = o.GetPath();
    return p.empty() || p.front() != '/' ? p : p.substr(1);
}

// Rounds to whole pixels for messages: 12.6 and 40.2 print as "(13, 40)".
std::string Point(Vector2 p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.0f, %.0f)", double(p.x), double(p.y));
    return buf;
}

Rect ScreenRect() {
    return {0, 0, float(Screen::width), float(Screen::height)};
}

// Counts the object itself as within, and a null `o` as outside.
bool Within(const SceneObject* o, const SceneObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// Same object, one inside the other: a tap on any of them reaches the target's handlers.
bool SameChain(const SceneObject* a, const SceneObject* b) {
    return Within(a, b) || Within(b, a);
}

// A RectTransform alone is not enough; a Canvas must sit on the object or above it. Anything else
// is treated as a thing in the world.
bool IsUI(const SceneObject& o) {
    if (!RectTransform::Of(&o)) return false;
    for (const SceneObject* q = &o; q; q = q->parent())
        if (q->GetComponent<Canvas>()) return true;
    return false;
}

// Gathers matches parent first. An object queued for destruction is skipped together with
// everything below it.
void Collect(SceneObject& o, std::string_view name, std::vector<SceneObject*>& out) {
    if (o.IsDestroyQueued()) return;
    if (o.name == name) out.push_back(&o);
    for (auto& c : o.children()) Collect(*c, name, out);
}

// The object at a slash path from a root; a bare name anywhere. Active objects win over
// inactive ones of the same path, so a switched-off copy does not hide the live one.
SceneObject* Resolve(World& world, std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return nullptr;
    // "Menu/Play" splits into the root name "Menu" and the rest "Play", which FindChild looks up
    // below that root.
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    std::vector<SceneObject*> hits;
    for (auto& r : world.roots()) {
        if (r->IsDestroyQueued() || r->name != first) continue;
        if (SceneObject* h = rest.empty() ? r.get() : r->FindChild(rest)) hits.push_back(h);
    }
    // Searching the whole tree is the fallback for a bare name that no root carries; a path with a
    // slash must start at a root.
    if (hits.empty() && slash == std::string_view::npos)
        for (auto& r : world.roots()) Collect(*r, path, hits);
    for (SceneObject* h : hits)
        if (h->activeInHierarchy()) return h;
    return hits.empty() ? nullptr : hits.front();
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "text" or text: the quotes are there for texts with leading or trailing spaces.
std::string_view Unquote(std::string_view s) {
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
    return s;
}

// Exactly `n` finite numbers separated by spaces.
bool Numbers(std::string_view s, size_t n, float* out) {
    // strtof needs a terminated string, which a string_view does not promise, hence the copy.
    std::string text(s);
    const char* p = text.c_str();
    for (size_t i = 0; i < n; ++i) {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        // `end` equal to `p` means no number was found there. Values already stored in `out` stay,
        // so callers must not use it after false.
        if (end == p || !std::isfinite(v)) return false;
        out[i] = v;
        p = end;
    }
    while (*p == ' ' || *p == '\t') ++p;
    // Leftover text refuses the whole input: with n = 2, "10 20" passes, while "10 20 30" and "10
    // 20x" do not.
    return *p == '\0';
}

}  // namespace

ScriptDriver::ScriptDriver(World& world, FrameFn frame) : _world(world), _frame(std::move(frame)) {}

// Steps the program by one frame. After the program has ended it does nothing, so actions can call
// it several times without checking and leave the report to Finish.
bool ScriptDriver::Frame() {
    if (_stopped) return false;
    if (!_frame()) _stopped = true;
    return !_stopped;
}

ActionResult ScriptDriver::Finish(std::string_view what) {
    if (_stopped) return ActionResult::Fail("the program ended before " + std::string(what) + " was done");
    return ActionResult::Done();
}

// ---- finding targets ----

ActionResult ScriptDriver::LocateWorld(Vector3 world, const SceneObject* target, Vector2& screenPoint) {
    Camera* cam = Camera::main();
    if (!cam) return ActionResult::Fail("there is no main camera to see it through");
    const Vector3 s = cam->WorldToScreenPoint(world);
    // Tested before the screen bounds, because a point behind the camera can still project to
    // coordinates inside the screen.
    if (s.z <= 0) return ActionResult::Fail("is behind the camera");
    const Vector2 p(s.x, s.y);
    if (!ScreenRect().Contains(p)) return ActionResult::Fail("is off the screen, at " + Point(p));
    const Ray ray = cam->ScreenPointToRay(p);
    const float distance = (world - ray.origin).magnitude();
    std::vector<RaycastHit> hits;
    // The ray stops 2% short of the point. At a distance of 100 it ends at 98, so a surface at
    // 98.5 does not hide the target and one at 60 does.
    Physics::RaycastAll(ray, hits, distance * (1 - kHiddenShare));
    for (const RaycastHit& h : hits) {
        const SceneObject* o = h.gameObject();
        // The target's own collider, or that of a parent or child, is not an obstacle.
        if (!o || (target && SameChain(o, target))) continue;
        return ActionResult::Fail("is hidden behind " + PathOf(*o));
    }
    std::vector<RaycastResult> ui;
    // UI is hit before the world, so any ray-cast target at this point would take the tap.
    EventSystem::RaycastAll(&_world, p, ui);
    if (!ui.empty())
        return ActionResult::Fail("is under the UI: a tap at " + Point(p) + " lands on " +
                                  PathOf(*ui.front().gameObject));
    screenPoint = p;
    return ActionResult::Done();
}

// Finds where to tap an object, or says why a tap would not work. The checks run from the object's
// own state to what lies over it, so the message names the first cause met. Errors are phrased as
// the end of a sentence; the callers put the name in front.
ActionResult ScriptDriver::LocateObject(SceneObject& o, Vector2& screenPoint) {
    if (!o.activeInHierarchy()) {
        const SceneObject* off = &o;
        // Keeps the last inactive object on the way up, which is the topmost. With Menu and
        // Menu/Panel both off, a button in Panel reports Menu.
        for (const SceneObject* q = &o; q; q = q->parent())
            if (!q->activeSelf()) off = q;
        return ActionResult::Fail(off == &o ? "is switched off" : "is switched off (" + PathOf(*off) + " is inactive)");
    }
    // An object in the world has no rectangle here, so its position stands for it.
    if (!IsUI(o)) return LocateWorld(o.transform().position(), &o, screenPoint);

    // Comes before the rectangle is read, so that it reflects the latest changes to the layout.
    Canvas::ForceUpdateCanvases();
    const Rect r = RectTransform::Of(&o)->GetWorldRect();
    if (r.width <= 0 || r.height <= 0)
        return ActionResult::Fail("has no size on the screen (" + std::to_string(int(r.width)) + " x " +
                                  std::to_string(int(r.height)) + ")");
    const Rect screen = ScreenRect();
    // The overlap of the rectangle and the screen. With none, the maximum falls below the minimum:
    // x from 900 to 1000 on a screen 800 wide gives 900 to 800, a width of -100, which the next
    // test catches.
    const Rect shown = Rect::MinMaxRect(std::max(r.xMin(), screen.xMin()), std::max(r.yMin(), screen.yMin()),
                                        std::min(r.xMax(), screen.xMax()), std::min(r.yMax(), screen.yMax()));
    if (shown.width <= 0 || shown.height <= 0)
        return ActionResult::Fail("is off the screen, from " + Point(r.min()) + " to " + Point(r.max()));
    if (CanvasGroup::AlphaAt(&o) <= 0.0f) return ActionResult::Fail("is faded out (a canvas group's alpha is 0)");
    if (!CanvasGroup::InteractableAt(&o)) return ActionResult::Fail("is not interactable (its canvas group is not)");
    // The nearest enabled Selectable at or above the object decides, so a label inside a disabled
    // button is refused. The break keeps controls further out from having a say.
    for (SceneObject* q = &o; q; q = q->parent())
        if (auto* s = q->GetComponent<Selectable>(); s && s->enabled()) {
            if (!s->IsInteractable()) return ActionResult::Fail("is not interactable (" + PathOf(*q) + " is disabled)");
            break;
        }
    if (!EventSystem::current()) return ActionResult::Fail("cannot be tapped: there is no event system");
    // The centre, or the centre of the part on the screen when the centre is off it.
    const Vector2 p = screen.Contains(r.center()) ? r.center() : shown.center();
    // Starts at the parent, since the point already lies inside the object's own rectangle. Each
    // enabled mask above must contain the point too.
    for (SceneObject* q = o.parent(); q; q = q->parent())
        if (auto* m = q->GetComponent<Mask>();
            m && m->enabled() && m->rectTransform() && !m->rectTransform()->GetWorldRect().Contains(p))
            return ActionResult::Fail("is out of sight: the mask on " + PathOf(*q) + " clips it away");
    std::vector<RaycastResult> hits;
    EventSystem::RaycastAll(&_world, p, hits);
    if (hits.empty()) {
        // Nothing was hit, so look for a canvas group that lets rays through and name it as the
        // cause; the general message is the fallback.
        for (SceneObject* q = &o; q; q = q->parent())
            if (auto* g = q->GetComponent<CanvasGroup>(); g && g->enabled() && !g->blocksRaycasts)
                return ActionResult::Fail("takes no taps: the canvas group on " + PathOf(*q) + " lets them through");
        return ActionResult::Fail("takes no taps: nothing under " + Point(p) + " is a ray-cast target");
    }
    // The front hit takes the tap. It may be a child, such as the label of a button, or a parent,
    // such as the button around a label.
    SceneObject* top = hits.front().gameObject;
    if (!SameChain(top, &o))
        return ActionResult::Fail("is covered: a tap at " + Point(p) + " lands on " + PathOf(*top));
    screenPoint = p;
    return ActionResult::Done();
}

// Resolves the path and puts the quoted path before the reason, giving for example "Menu/Play" is
// switched off.
ActionResult ScriptDriver::Locate(std::string_view path, Vector2& screenPoint) {
    SceneObject* o = Resolve(_world, path);
    const std::string name = "\"" + std::string(path) + "\"";
    if (!o) return ActionResult::Fail(name + " not found");
    ActionResult r = LocateObject(*o, screenPoint);
    if (!r) r.error = name + " " + r.error;
    return r;
}

// Finds the one label that shows this exact text and can be tapped. Case counts, and a partial
// match serves as a hint in the error.
ActionResult ScriptDriver::LocateText(std::string_view text, Vector2& screenPoint) {
    const std::string quoted = "\"" + std::string(text) + "\"";
    std::vector<Text*> labels;
    // Inactive labels are collected too, so a hidden one is reported with its reason and not as
    // missing.
    for (auto& root : _world.roots())
        if (!root->IsDestroyQueued()) root->GetComponentsInChildren<Text>(labels, /*includeInactive=*/true);
    std::vector<Text*> matches;
    std::vector<std::string> near;
    for (Text* t : labels) {
        if (t->gameObject()->IsDestroyQueued()) continue;
        // "<b>Play</b>" with rich text on is matched both by the raw text and by the shown text
        // "Play".
        const std::string plain = t->supportRichText ? StripRichText(t->text()) : t->text();
        if (t->text() == text || plain == text)
            matches.push_back(t);
        else if (!text.empty() && plain.find(text) != std::string::npos && near.size() < 4)
            near.push_back(plain);
    }
    if (matches.empty()) {
        std::string why = "no label shows " + quoted;
        if (!near.empty()) {
            why += " (labels with it in their text:";
            for (const std::string& n : near) why += " \"" + n + "\"";
            why += ")";
        }
        return ActionResult::Fail(why);
    }
    // Labels that cannot be tapped are left out before the count, so a hidden copy does not make
    // the text ambiguous.
    std::vector<std::pair<Text*, Vector2>> tappable;
    std::string firstReason;
    for (Text* t : matches) {
        Vector2 p;
        ActionResult r = !t->enabled()        ? ActionResult::Fail("is switched off")
                         : t->color.a <= 0.0f ? ActionResult::Fail("is transparent")
                                              : LocateObject(*t->gameObject(), p);
        if (r)
            tappable.emplace_back(t, p);
        else if (firstReason.empty())
            firstReason = "the label " + PathOf(*t->gameObject()) + " showing " + quoted + " " + r.error;
    }
    if (tappable.empty()) {
        // `matches` minus the one described: three unusable labels read "(and 2 more like it)".
        if (matches.size() > 1) firstReason += " (and " + std::to_string(matches.size() - 1) + " more like it)";
        return ActionResult::Fail(firstReason);
    }
    // Picking one of several would be a guess, so the script has to name a path.
    if (tappable.size() > 1) {
        std::string why = quoted + " is shown by " + std::to_string(tappable.size()) + " labels that can be tapped:";
        for (auto& [t, p] : tappable) why += " " + PathOf(*t->gameObject());
        return ActionResult::Fail(why + "; tap one by its path");
    }
    screenPoint = tappable.front().second;
    return ActionResult::Done();
}

// ---- actions ----

ActionResult ScriptDriver::TapAt(Vector2 p) {
    Input::FeedTouchDown(0, p);
    Frame();
    Frame();
    Input::FeedTouchUp(0, p);
    Frame();
    return Finish("the tap");
}

// Takes the point as given: apart from the screen bounds, nothing checks what lies there.
ActionResult ScriptDriver::Tap(Vector2 screenPoint) {
    if (!ScreenRect().Contains(screenPoint))
        return ActionResult::Fail("the point " + Point(screenPoint) + " is off the screen (" +
                                  std::to_string(Screen::width) + " x " + std::to_string(Screen::height) + ")");
    return TapAt(screenPoint);
}

ActionResult ScriptDriver::Tap(std::string_view path) {
    Vector2 p;
    if (ActionResult r = Locate(path, p); !r) return r;
    return TapAt(p);
}

ActionResult ScriptDriver::TapText(std::string_view text) {
    Vector2 p;
    if (ActionResult r = LocateText(text, p); !r) return r;
    return TapAt(p);
}

ActionResult ScriptDriver::TapWorld(Vector3 worldPosition) {
    Vector2 p;
    // No target object is passed, so any collider clearly in front of the point makes the tap
    // fail.
    if (ActionResult r = LocateWorld(worldPosition, nullptr, p); !r) {
        char at[96];
        std::snprintf(at, sizeof at, "(%.2f, %.2f, %.2f)", double(worldPosition.x), double(worldPosition.y),
                      double(worldPosition.z));
        r.error = "the world point " + std::string(at) + " " + r.error;
        return r;
    }
    return TapAt(p);
}

// The start must be on the screen, but the end may lie outside it. A drag takes `frames` + 2
// frames with the press and the release.
ActionResult ScriptDriver::Drag(Vector2 from, Vector2 to, int frames) {
    if (frames < 1) return ActionResult::Fail("a drag needs at least one frame of movement");
    if (!ScreenRect().Contains(from)) return ActionResult::Fail("the drag starts off the screen, at " + Point(from));
    Input::FeedTouchDown(0, from);
    Frame();
    for (int i = 1; i <= frames; ++i) {
        // Starts at i = 1, as the press already stood at `from`. With 4 frames the shares are
        // 0.25, 0.5, 0.75 and 1, so the last move lands on `to` before the release.
        Input::FeedTouchMove(0, Vector2::LerpUnclamped(from, to, float(i) / float(frames)));
        Frame();
    }
    Input::FeedTouchUp(0, to);
    Frame();
    return Finish("the drag");
}

ActionResult ScriptDriver::Pinch(Vector2 centre, float startDistance, float endDistance, int frames) {
    if (frames < 1) return ActionResult::Fail("a pinch needs at least one frame of movement");
    if (startDistance <= 0 || endDistance <= 0) return ActionResult::Fail("the fingers of a pinch must be apart");
    // The fingers lie level on both sides of the centre: with x = 400 and a spacing of 100 they
    // are at 350 and 450.
    auto finger = [&](int id, float spacing) { return centre + Vector2((id == 0 ? -0.5f : 0.5f) * spacing, 0); };
    for (int id : {0, 1})
        if (!ScreenRect().Contains(finger(id, startDistance)))
            return ActionResult::Fail("a finger of the pinch starts off the screen, at " +
                                      Point(finger(id, startDistance)));
    for (int id : {0, 1}) Input::FeedTouchDown(id, finger(id, startDistance));
    Frame();
    for (int i = 1; i <= frames; ++i) {
        // From 100 to 300 in 4 frames the spacing goes 150, 200, 250, 300. Both fingers are moved
        // before the frame, so the program sees one change of spacing.
        const float spacing = startDistance + (endDistance - startDistance) * float(i) / float(frames);
        for (int id : {0, 1}) Input::FeedTouchMove(id, finger(id, spacing));
        Frame();
    }
    for (int id : {0, 1}) Input::FeedTouchUp(id);
    Frame();
    return Finish("the pinch");
}

ActionResult ScriptDriver::Scroll(Vector2 point, float notches) {
    if (!ScreenRect().Contains(point))
        return ActionResult::Fail("the wheel is turned off the screen, at " + Point(point));
    // The pointer gets a frame to arrive before the wheel turns, so the turn meets what is under
    // the new position.
    Input::FeedMousePosition(point);
    Frame();
    SdlInput::FeedWheel(0, notches);
    Frame();
    return Finish("the wheel");
}

ActionResult ScriptDriver::Type(std::string_view text) {
    // Typed text goes to the focused field; with none, the keys would vanish without a trace.
    EventSystem* events = EventSystem::current();
    if (!events || !events->currentSelectedGameObject())
        return ActionResult::Fail("nothing takes the text \"" + std::string(text) +
                                  "\": no field is focused (tap one first)");
    Input::FeedText(text);
    Frame();
    return Finish("the typing");
}

ActionResult ScriptDriver::WaitFrames(int frames) {
    if (frames < 0) return ActionResult::Fail("cannot wait a negative number of frames");
    // The work is in the condition: Frame runs the step and ends the loop early once the program
    // has stopped.
    for (int i = 0; i < frames && Frame(); ++i) {
    }
    return Finish("the wait");
}

// Waits in unscaled time, so a paused or slowed game does not stretch the wait. Written as a
// negated test, the check below refuses NaN as well.
ActionResult ScriptDriver::WaitSeconds(float seconds) {
    if (!(seconds >= 0)) return ActionResult::Fail("cannot wait a negative time");
    const double start = Time::unscaledTime;
    // Frames of at least a millisecond: a clock that does not move cannot hold the wait forever.
    const long most = long(std::ceil(double(seconds) * 1000.0)) + 1;
    long n = 0;
    // The body runs first, so a wait of 0 still steps one frame. For 0.5 seconds `most` is 501
    // frames. The 1e-4 keeps a small rounding error in the clock from costing an extra frame.
    do {
        if (!Frame()) break;
    } while (++n < most && Time::unscaledTime - start + 1e-4 < double(seconds));
    return Finish("the wait");
}

// Tests before the first frame and after each one, so a condition that already holds costs no
// frame. If the program ends, the result is false without another test.
bool ScriptDriver::WaitUntil(const std::function<bool()>& condition, int maxFrames) {
    if (condition()) return true;
    for (int i = 0; i < maxFrames; ++i) {
        if (!Frame()) return false;
        if (condition()) return true;
    }
    return false;
}

// Draws the present state again and reads it back. The program's own frame function is not called,
// so no game time passes.
CaptureResult ScriptDriver::Capture() {
    CaptureResult out;
    RenderPipeline* pipeline = RenderPipeline::Instance();
    if (!pipeline || !pipeline->isGL()) {
        out.error = "no picture to capture: there is no GL context, nothing is drawn";
        return out;
    }
    pipeline->Invalidate();
    pipeline->Frame();
    // Drawn after the scene, so the UI ends up on top in the picture.
    UIRenderer::Shared().DrawCurrentWorld(*pipeline);
    if (!pipeline->ReadScreen(out.image) || out.image.empty()) out.error = "the picture could not be read back";
    return out;
}

ActionResult ScriptDriver::Screenshot(const std::string& path) {
    CaptureResult shot = Capture();
    if (!shot) return ActionResult::Fail(shot.error);
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // The error code is not looked at here; if the folder could not be made, SavePng fails and
    // gives the reason.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    std::string err;
    if (!shot.image.SavePng(path, err)) return ActionResult::Fail("the picture was not saved to " + path + ": " + err);
    Log::Info("screenshot saved: " + path + " (" + std::to_string(shot.image.width) + "x" +
              std::to_string(shot.image.height) + ")");
    return ActionResult::Done();
}

// ---- the command language ----

std::string ScriptDriver::ScriptOutcome::Describe() const {
    if (ok) return quit ? "the script quit" : "the script ran to its end";
    return "line " + std::to_string(line) + ": " + command + ": " + error;
}

// Runs one line: the word before the first space or tab is the command, and the trimmed rest its
// arguments. `quit` is set for that command alone, and the return value still reports success.
ActionResult ScriptDriver::RunCommand(std::string_view line, const ScriptHooks& hooks, bool& quit) {
    line = Trim(line);
    const size_t space = line.find_first_of(" \t");
    const std::string_view cmd = line.substr(0, space);
    const std::string_view args = space == std::string_view::npos ? std::string_view{} : Trim(line.substr(space));
    // Sized for drag, which takes the most numbers.
    float v[5];
    auto usage = [&](const char* form) { return ActionResult::Fail(std::string("expects ") + form); };

    if (cmd == "tap") {
        if (args.empty()) return usage("tap PATH or tap X Y");
        // Two plain numbers are a point, anything else a path. Quotes make Numbers fail, so an
        // object named 10 20 can be reached as "10 20".
        if (Numbers(args, 2, v)) return Tap(Vector2(v[0], v[1]));
        return Tap(Unquote(args));
    }
    if (cmd == "tap-text") {
        if (args.empty()) return usage("tap-text TEXT");
        return TapText(Unquote(args));
    }
    if (cmd == "tap-world") {
        if (!Numbers(args, 2, v)) return usage("tap-world LATITUDE LONGITUDE (degrees)");
        // The longitude range admits both common ways of counting, so 190 and -170 are both
        // accepted for the same meridian.
        if (v[0] < -90 || v[0] > 90 || v[1] < -180 || v[1] > 360)
            return ActionResult::Fail("latitude " + std::string(args) + " is not a place on the globe");
        // The hook is optional; a program without a globe leaves it empty.
        if (!hooks.geoToWorld) return ActionResult::Fail("this program has no globe to find places on");
        std::string err;
        std::optional<Vector3> world = hooks.geoToWorld(v[0], v[1], err);
        if (!world) return ActionResult::Fail(err.empty() ? "there is no globe in this scene" : err);
        ActionResult r = TapWorld(*world);
        if (!r) r.error = "the place " + std::string(args) + ": " + r.error;
        return r;
    }
    if (cmd == "drag") {
        if (!Numbers(args, 5, v) || v[4] <= 0) return usage("drag X1 Y1 X2 Y2 SECONDS (pixels, seconds above 0)");
        // Turns seconds into frames at the nominal rate. A very short drag would round to 0
        // frames, which Drag refuses, so at least 1 is used.
        const int frames = std::max(1, int(std::lround(v[4] * kNominalFrameRate)));
        return Drag(Vector2(v[0], v[1]), Vector2(v[2], v[3]), frames);
    }
    if (cmd == "wheel") {
        Vector2 at(float(Screen::width) * 0.5f, float(Screen::height) * 0.5f);
        // With three numbers the last two are the point; with one, the screen centre stays. Either
        // way v[0] holds the notches, as the second call writes it again.
        if (Numbers(args, 3, v))
            at = Vector2(v[1], v[2]);
        else if (!Numbers(args, 1, v))
            return usage("wheel NOTCHES [X Y]");
        return Scroll(at, v[0]);
    }
    if (cmd == "type") {
        if (args.empty()) return usage("type TEXT");
        return Type(Unquote(args));
    }
    if (cmd == "wait") {
        if (!Numbers(args, 1, v) || v[0] < 0) return usage("wait SECONDS");
        return WaitSeconds(v[0]);
    }
    if (cmd == "screenshot") {
        if (args.empty()) return usage("screenshot FILE.png");
        return Screenshot(std::string(Unquote(args)));
    }
    if (cmd == "quit") {
        if (!args.empty()) return usage("quit, with nothing after it");
        quit = true;
        return ActionResult::Done();
    }
    return ActionResult::Fail("unknown command \"" + std::string(cmd) +
                              "\" (known: tap, tap-text, tap-world, drag, wheel, type, wait, screenshot, quit)");
}

// Stops at the first failing line and reports its number, text and error. A script that runs
// through without a quit returns the outcome as it was constructed.
ScriptDriver::ScriptOutcome ScriptDriver::RunScript(std::string_view text, const ScriptHooks& hooks) {
    ScriptOutcome out;
    int number = 0;
    // The last line needs no newline: `nl` becomes the text size, and `pos` moves one past it,
    // which ends the loop.
    for (size_t pos = 0; pos <= text.size();) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        const std::string_view line = Trim(text.substr(pos, nl - pos));
        pos = nl + 1;
        // Counted before blank lines and comments are skipped, so the number matches the line in
        // the script file.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        Log::Info("script line " + std::to_string(number) + ": " + std::string(line));
        bool quit = false;
        if (ActionResult r = RunCommand(line, hooks, quit); !r) {
            out.ok = false;
            out.line = number;
            out.command = std::string(line);
            out.error = r.error;
            return out;
        }
        if (quit) {
            out.quit = true;
            return out;
        }
    }
    return out;
}

}  // namespace engine
