#include "app/globe/MarkerDeclutter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/globe/CamOp.h"
#include "app/globe/MarkerHorizon.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Renderer.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Mathf;
using engine::Quaternion;
using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

float ScreenBox::Overlap(const ScreenBox& a, const ScreenBox& b) {
    const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
    const float h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
    return w > 0 && h > 0 ? w * h : 0.0f;
}

ScreenProjector ScreenProjector::Of(const engine::Camera& cam) {
    ScreenProjector p;
    p.eye = cam.transform().position();
    p.rotation = cam.transform().rotation();
    p.toCamera = Quaternion::Inverse(p.rotation);
    p.tanHalf = std::tan(cam.fieldOfView * 0.5f * Mathf::Deg2Rad);
    p.aspect = cam.aspect();
    p.width = float(cam.pixelWidth());
    p.height = float(cam.pixelHeight());
    return p;
}

Vector3 ScreenProjector::ToScreen(Vector3 world) const {
    const Vector3 l = toCamera * (world - eye);
    if (l.z <= 1e-4f) return {0, 0, l.z};
    const float nx = l.x / (l.z * tanHalf * aspect), ny = l.y / (l.z * tanHalf);
    return {(nx * 0.5f + 0.5f) * width, (ny * 0.5f + 0.5f) * height, l.z};
}

Vector3 ScreenProjector::ToWorld(Vector2 pixel, float depth) const {
    const float nx = pixel.x / width * 2 - 1, ny = pixel.y / height * 2 - 1;
    return eye + rotation * Vector3(nx * tanHalf * aspect * depth, ny * tanHalf * depth, depth);
}

// ---- the decision ----

void DeclutterSolver::CellRange(const ScreenBox& b, int& cx0, int& cy0, int& cx1, int& cy1) const {
    // Boxes beyond the screen's edges fall into the edge cells: two boxes that meet still share
    // a cell, which is all the grid has to promise.
    auto cell = [this](float v, int n) { return std::clamp(int(std::floor(v / _cell)), 0, n - 1); };
    cx0 = cell(b.x0, _cols);
    cx1 = cell(b.x1, _cols);
    cy0 = cell(b.y0, _rows);
    cy1 = cell(b.y1, _rows);
}

template <class Visit>
void DeclutterSolver::Each(const ScreenBox& box, Visit visit) {
    if (++_query == 0) {
        std::fill(_seen.begin(), _seen.end(), 0u);
        _query = 1;
    }
    int cx0, cy0, cx1, cy1;
    CellRange(box, cx0, cy0, cx1, cy1);
    for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx)
            for (int n = _head[size_t(cy * _cols + cx)]; n >= 0; n = _nodeNext[size_t(n)]) {
                const int e = _nodeEntry[size_t(n)];
                if (_seen[size_t(e)] == _query || _entries[size_t(e)].gone) continue;
                _seen[size_t(e)] = _query;
                if (ScreenBox::Overlap(box, _entries[size_t(e)].box) > 0 && !visit(e)) return;
            }
}

DeclutterSolver::Hits DeclutterSolver::Query(const ScreenBox& box, float area) {
    // The first picture covered by more than a quarter decides: in a crowd that is found at once.
    Hits hits;
    Each(box, [&](int e) {
        const Entry& en = _entries[size_t(e)];
        if (en.marker < 0) {
            hits.label = true;
            return true;
        }
        const float o = ScreenBox::Overlap(box, en.box);
        if (o <= maxOverlap * std::min(area, en.area)) return true;
        hits.best = o;
        hits.marker = en.marker;
        return false;
    });
    return hits;
}

bool DeclutterSolver::MeetsName(const ScreenBox& box) {
    // Every entry is looked at: a query for pictures stops at the first one covered, and a name
    // behind it would go unseen.
    bool meets = false;
    Each(box, [&](int e) {
        if (_entries[size_t(e)].marker >= 0) return true;
        meets = true;
        return false;
    });
    return meets;
}

int DeclutterSolver::Insert(const ScreenBox& box, float area, int marker) {
    const int e = int(_entries.size());
    _entries.push_back({box, area, marker, false, false});
    _seen.push_back(0);
    int cx0, cy0, cx1, cy1;
    CellRange(box, cx0, cy0, cx1, cy1);
    for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx) {
            const size_t c = size_t(cy * _cols + cx);
            _nodeEntry.push_back(e);
            _nodeNext.push_back(_head[c]);
            _head[c] = int(_nodeEntry.size()) - 1;
        }
    return e;
}

// The vertical move (0 when none is needed) that takes `box` off every sea name it meets: the
// nearer of just above or just below, within `limit` pixels; false when neither is free of names.
bool DeclutterSolver::Clear(const ScreenBox& box, float area, std::span<const ScreenBox> labels, float limit,
                            float& shift) {
    shift = 0;
    if (!MeetsName(box)) return true;
    float up = -std::numeric_limits<float>::infinity(), down = std::numeric_limits<float>::infinity();
    for (const ScreenBox& l : labels)
        if (ScreenBox::Overlap(box, l) > 0) {
            up = std::max(up, l.y1 + labelGap - box.y0);
            down = std::min(down, l.y0 - labelGap - box.y1);
        }
    float tries[2] = {up, down};
    if (std::fabs(down) < std::fabs(up)) std::swap(tries[0], tries[1]);
    for (float t : tries) {
        if (!std::isfinite(t) || std::fabs(t) > limit) continue;
        if (!MeetsName({box.x0, box.y0 + t, box.x1, box.y1 + t})) {
            shift = t;
            return true;
        }
    }
    return false;
}

int DeclutterSolver::Root(int i) const {
    while (i >= 0 && _owner[size_t(i)] != i) i = _owner[size_t(i)];
    return i;
}

void DeclutterSolver::Solve(std::span<const ScreenBox> markers, std::span<const ScreenBox> names, float bubble,
                            float width, float height, DeclutterPlan& plan, size_t fixed) {
    const size_t n = markers.size();
    plan.owner.assign(n, -1);
    plan.shiftY.assign(n, 0.0f);
    plan.count.assign(n, 0);
    plan.held.assign(n, ScreenBox{});
    _owner.assign(n, -1);
    _entryOf.assign(n, -1);
    // About one bubble per cell: a box meets the entries of the few cells it covers.
    _cell = std::max(16.0f, bubble);
    _cols = std::max(1, int(std::ceil(std::max(width, 1.0f) / _cell)));
    _rows = std::max(1, int(std::ceil(std::max(height, 1.0f) / _cell)));
    _head.assign(size_t(_cols * _rows), -1);
    _entries.clear();
    _nodeEntry.clear();
    _nodeNext.clear();
    _seen.clear();
    _query = 0;
    // The first `fixed` markers (the one the child picked) stand where they are, and the others
    // keep clear of them as of the sea names.
    fixed = std::min(fixed, n);
    _obstacles.assign(names.begin(), names.end());
    for (size_t i = 0; i < fixed; ++i) {
        _owner[i] = int(i);
        plan.held[i] = markers[i];
        _obstacles.push_back(markers[i]);
    }
    const std::span<const ScreenBox> labels(_obstacles);
    for (const ScreenBox& l : labels) Insert(l, 0, -1);

    // First the pictures themselves: one that covers an earlier one by more than a quarter joins
    // it; one on a sea name moves just off it, or joins, or waits for a nearer view.
    const ScreenBox screen{0, 0, width, height};
    for (size_t i = fixed; i < n; ++i) {
        const ScreenBox& m = markers[i];
        const float area = std::max(m.Area(), 1.0f);
        plan.held[i] = m;
        if (ScreenBox::Overlap(m, screen) <= 0) {
            _owner[i] = int(i);  // off the screen: nothing to cover, nothing to decide
            continue;
        }
        const Hits at = Query(m, area);
        if (at.marker >= 0) {
            _owner[i] = at.marker;
            continue;
        }
        float shift = 0;
        if (!Clear(m, area, labels, maxShiftHeights * std::max(m.Height(), 1.0f), shift)) continue;
        const ScreenBox moved{m.x0, m.y0 + shift, m.x1, m.y1 + shift};
        const Hits there = shift != 0 ? Query(moved, area) : Hits{};
        if (there.marker >= 0) {
            _owner[i] = there.marker;
            continue;
        }
        _owner[i] = int(i);
        plan.shiftY[i] = shift;
        plan.held[i] = moved;
        _entryOf[i] = Insert(moved, area, int(i));
    }

    // Then the bubbles, each a bubble wide around its first member's picture: whatever a bubble
    // covers by more than a quarter it gathers in, and a bubble meeting an earlier one joins it.
    for (size_t i = 0; i < n; ++i) {
        if (_owner[i] == int(i) || _owner[i] < 0) continue;
        const int leader = Root(int(i));
        if (leader < 0 || _entryOf[size_t(leader)] < 0) continue;
        Entry& own = _entries[size_t(_entryOf[size_t(leader)])];
        if (own.bubble) continue;
        const Vector2 c = own.box.Centre();
        const float hw = std::max(own.box.Width(), bubble) * 0.5f, hh = std::max(own.box.Height(), bubble) * 0.5f;
        ScreenBox b{c.x - hw, c.y - hh, c.x + hw, c.y + hh};
        const float area = b.Area();
        own.gone = true;
        _entryOf[size_t(leader)] = -1;
        float shift = 0;
        if (!Clear(b, area, labels, 2 * bubble, shift)) {
            _owner[size_t(leader)] = -1;  // no room beside the sea names here
            continue;
        }
        b = {b.x0, b.y0 + shift, b.x1, b.y1 + shift};
        int into = -1;
        Each(b, [&](int e) {
            const Entry& en = _entries[size_t(e)];
            if (en.marker < 0) return true;
            if (ScreenBox::Overlap(b, en.box) <= maxOverlap * std::min(area, en.area)) return true;
            if (en.bubble) {
                into = en.marker;  // an earlier bubble
                return false;
            }
            _owner[size_t(en.marker)] = leader;
            _entries[size_t(e)].gone = true;
            _entryOf[size_t(en.marker)] = -1;
            return true;
        });
        if (into >= 0) {
            _owner[size_t(leader)] = into;
            continue;
        }
        plan.held[size_t(leader)] = b;
        _entryOf[size_t(leader)] = Insert(b, area, leader);
        _entries[size_t(_entryOf[size_t(leader)])].bubble = true;
    }

    for (size_t i = 0; i < n; ++i) {
        const int r = Root(int(i));
        plan.owner[i] = r;
        if (r >= 0) ++plan.count[size_t(r)];
    }
}

// ---- the bubbles ----

void MarkerBubble::ZoomIn() {
    CamOp* cam = CamOp::Intance;
    if (!cam) return;
    // No nearer than a flight to a chosen place ends: there every place can be read.
    const float level = std::min(CamOp::MoveLevel, std::floor(cam->PathPos()) + zoomSteps);
    // The tilt a flight to the place would take, so the group ends before the camera, not under
    // the screen's lower edge.
    float f = (10.0f - localPoint.y) / 20.0f;
    if (f < 0.35f)
        f += 0.1f;
    else if (f < 0.5f)
        f += 0.05f;
    cam->Move(localPoint, level, std::clamp(f, 0.01f, 1.0f), nullptr, 0.6f);
}

void MarkerDeclutter::OnDisable() {
    for (auto& b : _bubbles)
        if (b) b->SetActive(false);
    _shown = 0;
    _key = 0;
}

namespace {

uint64_t Mix(uint64_t h, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (h ^ bits) * 1099511628211ull;
}

}  // namespace

void MarkerDeclutter::CollectLabels(const ScreenProjector& view, engine::Transform& globe) {
    _labels.clear();
    const Vector3 centre = globe.position();
    const float radius = 10.0f * std::fabs(globe.lossyScale().x);
    for (const std::string& path : labelGroups) {
        engine::Transform* group = globe.Find(path);
        if (!group || !group->gameObject()->activeInHierarchy()) continue;
        for (int i = 0; i < group->childCount(); ++i) {
            engine::Transform* place = group->GetChild(i);
            engine::Transform* text = place ? place->Find("Text (LBL)") : nullptr;
            auto* mesh = text ? text->gameObject()->GetComponent<engine::TextMesh>() : nullptr;
            if (!mesh || !mesh->enabled() || !text->gameObject()->activeInHierarchy()) continue;
            const auto& mat = mesh->sharedMaterial();
            if (mat && mat->GetColor("_FaceColor").a < labelMinAlpha) continue;
            if (MarkerHorizon::Visibility(centre, radius, text->position(), view.eye, 0) <= 0) continue;
            // The name's own rectangle (it lies on the globe), as the screen sees it.
            const auto& layout = mesh->layout();
            const float u = mesh->unitsPerPixel();
            const int a = int(mesh->anchor);
            const float fx = float(a % 3) * 0.5f, fy = float(a / 3) * 0.5f;
            const float x0 = -fx * layout.width * u, y1 = fy * layout.height * u;
            const float x1 = x0 + layout.width * u, y0 = y1 - layout.height * u;
            const engine::Matrix4x4 m = text->localToWorldMatrix();
            ScreenBox box{1e9f, 1e9f, -1e9f, -1e9f};
            bool front = true;
            for (Vector3 corner : {Vector3(x0, y0, 0), Vector3(x1, y0, 0), Vector3(x1, y1, 0), Vector3(x0, y1, 0)}) {
                const Vector3 s = view.ToScreen(m.MultiplyPoint3x4(corner));
                front = front && s.z > 0;
                box.x0 = std::min(box.x0, s.x);
                box.y0 = std::min(box.y0, s.y);
                box.x1 = std::max(box.x1, s.x);
                box.y1 = std::max(box.y1, s.y);
            }
            if (front && box.Area() > 0) _labels.push_back(box);
        }
    }
}

SceneObject* MarkerDeclutter::Bubble(int i, engine::Transform& globe) {
    while (int(_bubbles.size()) <= i) {
        engine::World* w = gameObject()->world();
        if (!w || !bubbleTemplate) return nullptr;
        if (!_pool) _pool = w->CreateObject("bubbles", globe.gameObject());
        SceneObject* b = w->Instantiate(*bubbleTemplate.get(), _pool.get());
        b->name = "bubble";
        _bubbles.emplace_back(b);
    }
    return _bubbles[size_t(i)].get();
}

void MarkerDeclutter::PlaceBubbles(const std::vector<MarkerView>& views, const ScreenProjector& view,
                                   engine::Transform& globe) {
    // The middle of each group's places, so the flight of a tap lands between them.
    _sum.assign(views.size(), Vector3{});
    for (size_t i = 0; i < views.size(); ++i)
        if (const int o = plan.owner[i]; o >= 0 && plan.count[size_t(o)] > 1) _sum[size_t(o)] += views[i].footLocal;
    const float side = bubblePixels * view.height / 1080.0f;
    // Bubbles stand between the camera and the globe: nothing on the globe cuts them, and a tap
    // meets them before any marker.
    const float centreDepth = (view.toCamera * (globe.position() - view.eye)).z;
    const float depth = std::max(0.5f, centreDepth - 10.5f * std::fabs(globe.lossyScale().x));
    const float scale = side * view.WorldPerPixel(depth);
    int used = 0;
    _bubbleOf.assign(views.size(), -1);
    for (size_t i = 0; i < views.size(); ++i) {
        if (plan.owner[i] != int(i) || plan.count[i] < 2) continue;
        SceneObject* b = Bubble(used, globe);
        if (!b) {
            // Without a bubble the first of the group stands for it, as a marker of its own.
            if (!_warned) engine::Log::Error("MarkerDeclutter: 没有气泡模板 bubbleTemplate，拥挤的标记只显示第一个");
            _warned = true;
            plan.count[i] = 1;
            continue;
        }
        ++used;
        if (!b->activeSelf()) b->SetActive(true);
        b->transform().SetPosition(view.ToWorld(plan.held[i].Centre(), depth));
        b->transform().SetRotation(view.rotation);
        b->transform().localScale = {scale, scale, scale};
        if (auto* mb = b->GetComponent<MarkerBubble>()) {
            mb->localPoint = _sum[i].normalized() * 10.0f;
            mb->members = plan.count[i];
            mb->group.clear();
        }
        _bubbleOf[i] = used - 1;
        if (engine::Transform* t = b->transform().Find("count"))
            if (auto* text = t->gameObject()->GetComponent<engine::TextMesh>()) {
                char digits[16];
                std::snprintf(digits, sizeof digits, "%d", plan.count[i]);
                if (text->text != digits) text->text = digits;
            }
    }
    for (size_t k = 0; k < views.size(); ++k)
        if (const int o = plan.owner[k]; o >= 0 && _bubbleOf[size_t(o)] >= 0)
            if (SceneObject* b = _bubbles[size_t(_bubbleOf[size_t(o)])].get())
                if (auto* mb = b->GetComponent<MarkerBubble>()) mb->group.emplace_back(views[k].object);
    for (int k = used; k < int(_bubbles.size()); ++k)
        if (_bubbles[size_t(k)] && _bubbles[size_t(k)]->activeSelf()) _bubbles[size_t(k)]->SetActive(false);
    _shown = used;
}

void MarkerDeclutter::Arrange(std::vector<MarkerView>& views, const ScreenProjector& view, engine::Transform& globe) {
    // The same view and the same markers decide the same: a still globe costs nothing here.
    uint64_t key = 1469598103934665603ull;
    for (float v : {view.eye.x, view.eye.y, view.eye.z, view.rotation.x, view.rotation.y, view.rotation.z,
                    view.rotation.w, view.width, view.height, float(views.size())})
        key = Mix(key, v);
    for (const MarkerView& m : views) key = Mix(Mix(key, m.box.x0), m.box.y1);
    if (key == _key && plan.owner.size() == views.size()) return;
    _key = key;

    CollectLabels(view, globe);
    _order.clear();
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i].picked) _order.push_back(int(i));
    for (size_t i = 0; i < views.size(); ++i)
        if (!views[i].picked) _order.push_back(int(i));
    _boxes.clear();
    for (int i : _order) _boxes.push_back(views[size_t(i)].box);
    solver.Solve(_boxes, _labels, bubblePixels * view.height / 1080.0f, view.width, view.height, _ordered,
                 size_t(std::count_if(views.begin(), views.end(), [](const MarkerView& v) { return v.picked; })));
    // Back to the views' own order.
    const size_t n = views.size();
    plan.owner.resize(n);
    plan.shiftY.resize(n);
    plan.count.resize(n);
    plan.held.resize(n);
    for (size_t j = 0; j < n; ++j) {
        const size_t i = size_t(_order[j]);
        const int o = _ordered.owner[j];
        plan.owner[i] = o >= 0 ? _order[size_t(o)] : -1;
        plan.shiftY[i] = _ordered.shiftY[j];
        plan.count[i] = _ordered.count[j];
        plan.held[i] = _ordered.held[j];
    }
    PlaceBubbles(views, view, globe);
}

GLOBE_COMPONENT(MarkerDeclutter, FIELD(bubblePixels), FIELD(bubbleTemplate), FIELD(labelMinAlpha));
GLOBE_COMPONENT(MarkerBubble, FIELD(zoomSteps));
