/*
 * Plays one route as a chain of steps. PlayLineAni sends the camera to the first stop, and the
 * landing calls FirstMoveEnd, which fills the per-polyline lists, sets the scene through
 * PrepareScene and turns play on. Update then lets DrawLine advance the polylines frame by frame,
 * while MoveStop flies the remaining stops beside it. The last polyline to finish, or StopAni,
 * leads into FxOver. The lists _listLr, _listPos, _listIndex, _listTempDis and _bitArray share one
 * index per polyline and must stay equally long.
 */
#include "app/globe/EarthLine.h"

#include <algorithm>

#include "app/globe/CamOp.h"
#include "app/globe/LineManager.h"
#include "app/main/MainManager.h"
#include "app/ui/CanvasOverlay.h"
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Effects.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/tween/TweenManager.h"
#include "engine/ui/Image.h"

using engine::Color;
using engine::Log;
using engine::SceneObject;
using engine::Vector3;

namespace {

engine::MeshRenderer* RendererOf(const engine::Ref<SceneObject>& o) {
    return o ? o->GetComponent<engine::MeshRenderer>() : nullptr;
}

// The night shell's tint: its alpha is what fades.
void SetNightColor(engine::MeshRenderer* night, Color c) {
    if (night && night->sharedMaterial()) night->sharedMaterial()->SetColor("_Color", c);
}

engine::TextMesh* LabelText(EarthLinePoint& p) {
    SceneObject* t = p.gameObject()->FindChildOptional("Text (LBL)");
    return t ? t->GetComponent<engine::TextMesh>() : nullptr;
}

void SetLabelLit(EarthLinePoint& p, bool lit) {
    if (auto* h = p.GetComponent<engine::HighlightEffect>()) h->SetEnabled(lit);
    if (auto* t = LabelText(p)) t->color = Color{1, 1, 1, lit ? 1.0f : 0.2f};
}

}  // namespace

bool EarthLine::AllLineEnd() const {
    return std::none_of(_bitArray.begin(), _bitArray.end(), [](bool b) { return b; });
}

void EarthLine::PlayLineAni() {
    ++_run;
    moveIndex = 0;
    CamOp* cam = CamOp::Intance;
    if (movePos.empty() || !cam) {
        FirstMoveEnd();
        return;
    }
    const MovePos& m = movePos.front();
    // The landing callback carries the run number of its own play. If this play made _run 1 and
    // StopAni has since made it 2, the comparison fails and the late landing does nothing; the
    // reference is tested too, as the route may be gone by then.
    cam->Move(
        m.pos, m.level, m.xPercent,
        [self = engine::Ref<EarthLine>(this), run = _run] {
            if (self && self->_run == run) self->FirstMoveEnd();
        },
        m.time);
}

void EarthLine::FirstMoveEnd() {
    StartRoutine(MoveStop(1));

    const size_t n = _aniLines.size();
    _listLr.clear();
    _listPos.clear();
    _listIndex.clear();
    _listT.assign(n, 0.0f);
    _listTempDis.assign(n, 0.0f);
    // Every polyline counts as drawing from the start, so that one that is complete on the
    // first frame cannot end the route before the others were looked at.
    _bitArray.assign(n, true);

    // Labels are kept in child order, and DrawLine waits for them one at a time in that order. The
    // children must therefore stand with rising Index: with 5 before 3, the label for 3 gets its
    // turn only after vertex 5 and never lights.
    _listEarthLinePoint.clear();
    if (SceneObject* points = gameObject()->FindChildOptional("Points")) {
        for (int c = 0; c < points->childCount(); ++c)
            if (auto* p = points->GetChild(c)->GetComponent<EarthLinePoint>()) _listEarthLinePoint.emplace_back(p);
    }

    PrepareScene();

    if (_aniParent) {
        SceneObject* parent = _aniParent->gameObject();
        for (int c = 0; c < parent->childCount(); ++c) engine::Destroy(parent->GetChild(c));
    }
    // Each entry adds one element to _listPos, _listIndex and _listLr even when its object or
    // renderer is missing, or the indices would slip. A missing one gets no vertices, which
    // DrawLine takes as complete.
    for (const auto& line : _aniLines) {
        engine::LineRenderer* authored = line ? line->GetComponent<engine::LineRenderer>() : nullptr;
        if (line) line->SetActive(false);
        _listPos.push_back(authored ? authored->positions : std::vector<Vector3>{});
        _listIndex.push_back(0);
        engine::LineRenderer* copy = nullptr;
        if (_aniLineTemplate && _aniParent) {
            SceneObject* o = engine::Instantiate(*_aniLineTemplate, _aniParent->gameObject());
            o->SetActive(true);
            copy = o->GetComponent<engine::LineRenderer>();
        }
        // One position marks a line not yet begun: DrawLine puts vertex 0 there while the count is
        // 1.
        if (copy) copy->SetPositionCount(1);
        _listLr.emplace_back(copy);
    }
    play = true;
    if (MainManager* mm = MainManager::Instance) mm->ShowEarthLight(true);
}

// Flies stop k and those after it. A stop with a time of 0.3 s is followed by the next one 0.4 s
// later: its own time plus the 0.1 s wait at the top of the loop.
engine::Routine EarthLine::MoveStop(int k) {
    for (;; ++k) {
        co_await engine::Wait(0.1f);
        if (k >= int(movePos.size())) co_return;
        moveIndex = k;
        const MovePos m = movePos[size_t(k)];
        if (CamOp* cam = CamOp::Intance) cam->Move(m.pos, m.level, m.xPercent, nullptr, m.time);
        co_await engine::Wait(m.time);
    }
}

void EarthLine::PrepareScene() {
    MainManager* mm = MainManager::Instance;
    if (_aniParent) _aniParent->gameObject()->SetActive(true);

    engine::Ref<engine::MeshRenderer> shell = mm ? RendererOf(mm->earthLine) : nullptr;
    if (shell) shell->SetEnabled(false);
    if (LineManager* lines = LineManager::Instance)
        lines->GetEarthLineTexture(id, [shell](std::shared_ptr<engine::Texture> tex) {
            if (shell && shell->sharedMaterial()) shell->sharedMaterial()->SetMainTexture(std::move(tex));
        });

    engine::Ref<engine::MeshRenderer> night = mm ? RendererOf(mm->earthNight) : nullptr;
    if (night) {
        SetNightColor(night.get(), {1, 1, 1, 0});
        // The running fade is ended first, as two fades would write the same colour in turn. The
        // new one takes the alpha from 0 to 1 in 0.2 s.
        _nightTween.Kill(false);
        _nightTween =
            engine::Tweens::To([night] { return night ? night->sharedMaterial()->GetColor("_Color") : Color{}; },
                               [night](Color c) { SetNightColor(night.get(), c); }, Color{1, 1, 1, 1}, 0.2f)
                .SetLink(night->LifeToken());
        night->SetEnabled(true);
    }

    engine::Ref<engine::RawImage> overlay = CanvasOverlay::Instance ? CanvasOverlay::Instance->rawImage : nullptr;
    if (LineManager* lines = LineManager::Instance)
        lines->GetOverlayTexture(id, [overlay](std::shared_ptr<engine::Texture> tex) {
            if (overlay) overlay->texture = std::move(tex);
        });
    if (overlay) overlay->SetEnabled(false);

    ShowChild("explain", false);
    ShowChild("Points", true);
    highlightIndex = 0;
    for (auto& p : _listEarthLinePoint)
        if (p) SetLabelLit(*p, false);
}

void EarthLine::ShowChild(const char* name, bool show) {
    if (SceneObject* c = gameObject()->FindChildOptional(name)) c->SetActive(show);
}

void EarthLine::Update() {
    if (!play) return;
    for (size_t i = 0; i < _listPos.size() && play; ++i) DrawLine(i);
}

// Moves polyline i forward by one frame. The last vertex reached is a, and the tip runs from it to
// a + 1. With the default speed, 200 * 0.01 gives 2 units a second, or 0.04 in a frame of 0.02 s,
// so a segment 0.1 long has t = 0.4, then 0.8, then 1.2 clamped to 1. At most one vertex is
// reached in a frame, and the distance left over is dropped.
void EarthLine::DrawLine(size_t i) {
    const std::vector<Vector3>& P = _listPos[i];
    const int a = _listIndex[i];
    engine::LineRenderer* R = _listLr[i].get();

    // Done before the end test, so that a label on the last vertex still lights in the frame that
    // completes polyline 0.
    if (i == 0 && highlightIndex < int(_listEarthLinePoint.size())) {
        EarthLinePoint* label = _listEarthLinePoint[size_t(highlightIndex)].get();
        if (label && label->Index == a) {
            SetLabelLit(*label, true);
            ++highlightIndex;
        }
    }

    _bitArray[i] = true;
    // No vertex follows a: with 5 vertices this holds from a = 4. A polyline of no or one vertex
    // is complete on its first frame.
    if (int(P.size()) < a + 2) {
        _bitArray[i] = false;
        if (AllLineEnd()) {
            Log::Info("动画结束");
            play = false;
            if (UIMain* ui = UIMain::Instance) ui->ShowBtnEndAni(false);
            FxOver();
        }
        return;
    }
    // Without its copy (a route object lacking the line look) the line still advances, so the
    // route still ends.
    if (R && R->positionCount() == 1) R->SetPosition(0, P[size_t(a)]);
    _listTempDis[i] += threshold * lineSpeed * engine::Time::deltaTime;
    const Vector3 from = P[size_t(a)], to = P[size_t(a) + 1];
    const float length = Vector3::Distance(from, to);
    // Two equal vertices in a row give a length of 0; taking t as 1 steps over them without
    // dividing by zero.
    const float t = length > 0 ? std::clamp(_listTempDis[i] / length, 0.0f, 1.0f) : 1.0f;
    _listT[i] = t;
    if (t >= 1.0f) {
        _listIndex[i] = a + 1;
        _listTempDis[i] = 0;
        _listT[i] = 0;
        return;
    }
    if (!R) return;
    // If segment 0 was passed within one frame, a is 1 and the count grows from 1 to 3. Vertex 1
    // was never written, so the loop below sets it before the tip goes to vertex 2.
    if (R->positionCount() < a + 2) R->SetPositionCount(a + 2);
    // Points that were added but never reached (still at the origin) take their vertex.
    for (int k = 0; k <= a; ++k)
        if (R->GetPosition(k).sqrMagnitude() < 0.0000000001f) R->SetPosition(k, P[size_t(k)]);
    R->SetPosition(a + 1, from + (to - from) * t);
}

// Ends the route early. The new run number silences a first flight still under way, and
// StopAllRoutines ends the later stops. The bits are cleared so that AllLineEnd agrees with the
// stopped state.
void EarthLine::StopAni() {
    ++_run;
    StopAllRoutines();
    play = false;
    for (size_t i = 0; i < _listLr.size(); ++i) {
        if (_listLr[i] && i < _listPos.size()) _listLr[i]->SetPositions(_listPos[i]);
        if (i < _bitArray.size()) _bitArray[i] = false;
    }
    FxOver();
}

void EarthLine::FxOver() {
    MainManager* mm = MainManager::Instance;
    UIMain* ui = UIMain::Instance;
    if (_aniParent) _aniParent->gameObject()->SetActive(false);
    if (ui && ui->curIndex1 == 2)
        if (auto* shell = mm ? RendererOf(mm->earthLine) : nullptr) shell->SetEnabled(true);
    if (CanvasOverlay::Instance && CanvasOverlay::Instance->rawImage)
        CanvasOverlay::Instance->rawImage->SetEnabled(true);

    engine::Ref<engine::MeshRenderer> night = mm ? RendererOf(mm->earthNight) : nullptr;
    engine::Ref<EarthLine> self(this);
    // Runs once the night shell has faded out, or right away without a shell. It holds references
    // because the fade may outlast the route.
    auto settled = [night, self] {
        if (night) night->SetEnabled(false);
        if (self) {
            self->ShowChild("explain", true);
            self->ShowChild("Points", false);
        }
    };
    _nightTween.Kill(false);
    if (night) {
        _nightTween =
            engine::Tweens::To([night] { return night ? night->sharedMaterial()->GetColor("_Color") : Color{}; },
                               [night](Color c) { SetNightColor(night.get(), c); }, Color{1, 1, 1, 0}, 0.2f)
                .OnComplete(settled)
                .SetLink(night->LifeToken());
    } else {
        settled();
    }

    if (CamOp* cam = CamOp::Intance) cam->ChangePathPos(_endLevel, _endTime);
    if (mm) mm->ShowEarthLight(false);
    if (ui) {
        ui->ShowPanelList(true);
        ui->ShowLinePrompt(false, "");
    }
    if (mm) mm->ShowHighlight(true);
}

void EarthLine::MoveToEnd(float time) {
    StartRoutine(MoveEnd(time));
}

engine::Routine EarthLine::MoveEnd(float /*time*/) {
    co_await engine::Wait(0.1f);
    if (movePos.empty()) co_return;
    const MovePos m = movePos.back();
    if (CamOp* cam = CamOp::Intance) cam->Move(m.pos, m.level, m.xPercent, nullptr, m.time);
}

// Camera stops as the route files write them: {"pos": [x, y, z], "xPercent", "time", "level"},
// each key but "pos" optional.
template <>
struct engine::FieldReader<MovePos> {
    static bool Read(const Json& v, MovePos& m, FieldContext& ctx, std::string& e) {
        if (!v.IsObject()) {
            e = "expected a camera stop object";
            return false;
        }
        // Starting from the defaults lets absent keys keep them: a stop with only "pos" and a
        // "level" of 6 gets a tilt of 0 and a time of 0.3. An unknown key fails the read, so a
        // misspelt one is reported.
        m = MovePos{};
        bool hasPos = false;
        for (auto& [k, val] : v.Members()) {
            bool ok = true;
            if (k == "pos") {
                ok = FieldReader<Vector3>::Read(val, m.pos, ctx, e);
                hasPos = true;
            } else if (k == "xPercent") {
                ok = FieldReader<float>::Read(val, m.xPercent, ctx, e);
            } else if (k == "time") {
                ok = FieldReader<float>::Read(val, m.time, ctx, e);
            } else if (k == "level") {
                ok = FieldReader<float>::Read(val, m.level, ctx, e);
            } else {
                e = "unknown camera stop key \"" + k + "\"";
                ok = false;
            }
            if (!ok) return false;
        }
        if (!hasPos) e = "a camera stop needs its \"pos\"";
        return hasPos;
    }
};

// The registration stands below the FieldReader for MovePos, because a template specialisation
// must be declared before its first use.
GLOBE_COMPONENT(EarthLinePoint, FIELD(Index));
GLOBE_COMPONENT(EarthLine, FIELD(_aniParent), FIELD(_aniLines), FIELD(_aniLineTemplate), FIELD(id), FIELD(movePos),
                FIELD(_endLevel), FIELD(_endTime), FIELD(lineSpeed), FIELD(threshold));
