/*
 * Lays picture tiles over the globe while the camera is near and fades them out when it leaves. A
 * frame hook calls Refresh, which reads the index, asks ChooseWanted which tiles the view shows,
 * loads their pictures, cuts a patch of the globe's own mesh for each decoded one and fades it in.
 * _present holds the tiles that have a picture, _wanted those the view asks for now, and _tiles
 * those loading or drawn, including the ones still fading out.
 */
#include "app/globe/EarthTiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/json/Json.h"
#include "engine/platform/Paths.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;
using engine::Mathf;
using engine::Vector3;

namespace {

// The globe's sphere (Mesh::CreateSphere's default): the tile grid's edges lie on its lines.
constexpr int kSegments = 96, kRings = 48;
// The view rays are met with a sphere of this size in the globe's frame, so it must equal
// EarthExtention::Radius.
constexpr float kRadius = 10.0f;
// Screen points the view is sampled at to find the tiles it shows.
constexpr int kSamplesX = 24, kSamplesY = 14;

// A folder name relative to the packaged data, or an absolute one (a tile set kept elsewhere).
std::string InFolder(const std::string& folder, const std::string& file) {
    const std::filesystem::path f(folder);
    return (f.is_absolute() ? f / file : engine::Paths::Packaged(folder + "/" + file)).string();
}

std::string TileName(EarthTiles::TileId id) {
    return std::to_string(id.row) + "_" + std::to_string(id.col);
}

}  // namespace

// Rows count from the north, columns eastward from -180 degrees. With 8 rows of 22.5 degrees and
// 12 columns in row 1, longitude 100 and latitude 50 give row 1 (40 / 22.5) and column 9 (280 /
// 30). The clamps keep latitude -90 in the last row and longitude 180 in the last column.
EarthTiles::TileId EarthTiles::TileAt(float lngDeg, float latDeg) const {
    TileId id;
    const int rows = int(_columns.size());
    if (rows == 0) return id;
    id.row = std::clamp(int(std::floor((90.0f - latDeg) / _rowDegrees)), 0, rows - 1);
    const int cols = _columns[size_t(id.row)];
    id.col = std::clamp(int(std::floor((lngDeg + 180.0f) / (360.0f / float(cols)))), 0, cols - 1);
    return id;
}

// West, east, south and north edge in degrees, the reverse of TileAt: row 1, column 9 of the same
// grid gives 90, 120, 45 and 67.5.
engine::Vector4 EarthTiles::TileBounds(TileId id) const {
    if (id.row < 0 || id.row >= int(_columns.size())) return {};
    const float width = 360.0f / float(_columns[size_t(id.row)]);
    const float north = 90.0f - _rowDegrees * float(id.row);
    return {-180.0f + width * float(id.col), -180.0f + width * float(id.col + 1), north - _rowDegrees, north};
}

bool EarthTiles::IsShown(TileId id) const {
    auto it = _tiles.find(id);
    return it != _tiles.end() && it->second.patch && it->second.fade >= 1.0f;
}

std::vector<EarthTiles::TileId> EarthTiles::Resident() const {
    std::vector<TileId> out;
    for (const auto& [id, t] : _tiles) out.push_back(id);
    return out;
}

void EarthTiles::Awake() {
    _indexRead = false;
}

void EarthTiles::OnEnable() {
    // Judged where the frame is drawn from: the camera rig moves the camera in its own late step.
    engine::World* w = gameObject() ? gameObject()->world() : nullptr;
    if (w && !_hook) {
        _hookWorld = w;
        _hook = w->AddPhaseHook(engine::FramePhase::Pump, [this] { Refresh(); });
    }
}

// The hook calls into this object, so it must go before the object does, and from the world it was
// added to. Clearing _animating lets Refresh start Animate again after the next enabling.
void EarthTiles::OnDisable() {
    if (_hook && _hookWorld) _hookWorld->RemovePhaseHook(_hook);
    _hook = 0;
    _hookWorld = nullptr;
    _animating = false;
}

void EarthTiles::OnDestroy() {
    _tiles.clear();
}

// Fills the grid from tiles.json; false leaves the globe without tiles. A missing file is only a
// warning, while a malformed one is an error.
bool EarthTiles::LoadIndex() {
    const std::string path = InFolder(folder, "tiles.json");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Warning("EarthTiles: no tiles.json in " + folder + "; the globe keeps its own surface");
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string err;
    auto fail = [&](const std::string& why) {
        Log::Error("EarthTiles: " + folder + "/tiles.json: " + why + "; the globe keeps its own surface");
        return false;
    };
    auto json = engine::Json::Parse(text.str(), err);
    if (!json || !json->IsObject()) return fail(err.empty() ? "not an object" : err);
    const engine::Json* size = json->Get("tileSize");
    const engine::Json* rowDeg = json->Get("rowDegrees");
    const engine::Json* cols = json->Get("columns");
    const engine::Json* tiles = json->Get("tiles");
    if (!size || !size->IsNumber() || !rowDeg || !rowDeg->IsNumber() || !cols || !cols->IsArray() || !tiles ||
        !tiles->IsArray())
        return fail("tileSize, rowDegrees, columns or tiles missing");
    _tileSize = int(size->AsNumber());
    _rowDegrees = float(rowDeg->AsNumber());
    _columns.clear();
    for (const engine::Json& c : cols->Items()) {
        // A value that is no number counts as 0 and is refused before the remainder divides by it.
        // 12 columns pass with 8 segments each; 10 do not, since 96 leaves 6.
        const int n = c.IsNumber() ? int(c.AsNumber()) : 0;
        // Every tile edge must lie on a line of the globe's sphere for its patch to be cut out.
        if (n <= 0 || kSegments % n != 0) return fail("a row of " + std::to_string(n) + " columns");
        _columns.push_back(n);
    }
    const int rows = int(_columns.size());
    if (rows == 0 || kRings % rows != 0 || std::fabs(_rowDegrees * float(rows) - 180.0f) > 0.01f)
        return fail("rows do not cover the globe");
    _present.clear();
    for (const engine::Json& t : tiles->Items()) {
        if (!t.IsArray() || t.Items().size() != 2 || !t.Items()[0].IsNumber() || !t.Items()[1].IsNumber())
            return fail("a tile that is not [row, column]");
        const TileId id{int(t.Items()[0].AsNumber()), int(t.Items()[1].AsNumber())};
        if (id.row < 0 || id.row >= rows || id.col < 0 || id.col >= _columns[size_t(id.row)])
            return fail("tile " + TileName(id) + " is outside the grid");
        _present[id] = true;
    }
    return true;
}

// Cuts the tile's piece out of the globe's mesh; needs _sphere and a tile inside the grid. Mesh
// rings count from the south, tile rows from the north: with 8 rows and 12 columns, row 1 and
// column 9 take rings 36 to 42 and segments 72 to 80.
std::shared_ptr<engine::Mesh> EarthTiles::PatchMesh(TileId id) const {
    const int ringsPer = kRings / int(_columns.size());
    const int segsPer = kSegments / _columns[size_t(id.row)];
    const int j0 = kRings - ringsPer * (id.row + 1), j1 = j0 + ringsPer;
    const int i0 = segsPer * id.col, i1 = i0 + segsPer;
    const float u0 = float(i0) / kSegments, du = float(segsPer) / kSegments;
    const float v0 = float(j0) / kRings, dv = float(ringsPer) / kRings;
    auto m = std::make_shared<engine::Mesh>();
    m->name = "EarthTile " + TileName(id);
    // The globe's own vertices, so that the patch covers exactly the pixels the globe draws there
    // and the tile's texture coordinates run across each triangle as the globe's do.
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const size_t k = size_t(j * (kSegments + 1) + i);
            m->vertices.push_back(_sphere->vertices[k]);
            m->normals.push_back(_sphere->normals[k]);
            const engine::Vector2 uv = _sphere->uv[k];
            m->uv.emplace_back((uv.x - u0) / du, (uv.y - v0) / dv);
        }
    const uint32_t cols = uint32_t(segsPer + 1);
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) {
            const uint32_t a = uint32_t(j - j0) * cols + uint32_t(i - i0), b = a + 1;
            const uint32_t d = a + cols, c = d + 1;
            // In the ring at a pole, one triangle of each quad has two corners in the pole itself
            // and so no area, and is left out: the one with d and c at the top, the one with a and
            // b at the bottom.
            if (j != kRings - 1) m->indices.insert(m->indices.end(), {a, d, c});
            if (j != 0) m->indices.insert(m->indices.end(), {a, c, b});
        }
    m->RecalculateBounds();
    return m;
}

void EarthTiles::ApplyAlpha(Tile& t) const {
    if (!t.material || !t.patch) return;
    // The tile's own fade times the globe's blend: 0.5 of each gives 0.25. Values are written only
    // when they change, and a tile at 0 is not drawn at all.
    const float a = std::clamp(t.fade * _blend, 0.0f, 1.0f);
    if (t.material->GetColor("_Color").a != a) t.material->SetColor("_Color", {1, 1, 1, a});
    if (auto* r = t.patch->GetComponent<engine::MeshRenderer>(); r && r->enabled() != (a > 0.0f))
        r->SetEnabled(a > 0.0f);
}

// The globe draws the night side's lights in its own shader (NightLights): a tile over it shows
// them the same, read from the globe's picture at the tile's place in it.
void EarthTiles::ApplyNight(TileId id, Tile& t, const engine::Material* globe) const {
    if (!t.material || !globe) return;
    const int ringsPer = kRings / int(_columns.size());
    const int segsPer = kSegments / _columns[size_t(id.row)];
    const int j0 = kRings - ringsPer * (id.row + 1), i0 = segsPer * id.col;
    // The same rectangle as PatchMesh cuts, given as left, bottom, width and height in the globe's
    // picture: row 1, column 9 of 8 rows and 12 columns gives 0.75, 0.75, 0.083 and 0.125.
    t.material->SetVector("_NightRect", {float(i0) / kSegments, float(j0) / kRings, float(segsPer) / kSegments,
                                         float(ringsPer) / kRings});
    t.material->SetTexture("_NightMap", globe->GetTexture("_NightMap"));
    t.material->SetColor("_NightColor", globe->GetColor("_NightColor"));
    t.material->SetFloat("_NightSoftness", globe->GetFloat("_NightSoftness"));
}

void EarthTiles::Drop(TileId /*id*/, Tile& t) {
    if (t.patch) engine::Destroy(t.patch);
    t.patch = nullptr;
    t.material.reset();
    t.texture.reset();
}

void EarthTiles::ChooseWanted() {
    _wanted.clear();
    engine::Camera* cam = engine::Camera::main();
    engine::Transform* globe = transform().parent();
    if (!cam || !globe) return;
    const engine::Matrix4x4 toGlobe = globe->worldToLocalMatrix();
    const float w = float(cam->pixelWidth()), h = float(cam->pixelHeight());
    // Each tile hit with the squared distance of its sample nearest the screen's middle; kept
    // between frames so that a moving view allocates nothing.
    _hits.clear();
    auto sample = [&](float x, float y) {
        const engine::Ray ray = cam->ScreenPointToRay({x, y});
        const Vector3 o = toGlobe.MultiplyPoint3x4(ray.origin);
        const Vector3 d = toGlobe.MultiplyVector(ray.direction).normalized();
        // With d of length 1, the distance t to the sphere solves t * t + 2 * b * t + c = 0, and
        // the smaller root is the near side. An eye 12 from the centre looking straight at it has
        // b = -12, c = 44 and disc = 100, so t = 2. A negative disc misses the globe; a negative t
        // lies behind the eye.
        const float b = Vector3::Dot(o, d), c = Vector3::Dot(o, o) - kRadius * kRadius;
        const float disc = b * b - c;
        if (disc < 0) return;
        const float t = -b - std::sqrt(disc);
        if (t < 0) return;
        const Vector3 p = o + d * t;
        const float lng = std::atan2(p.z, p.x) * Mathf::Rad2Deg;
        const float lat = std::asin(std::clamp(p.y / kRadius, -1.0f, 1.0f)) * Mathf::Rad2Deg;
        const TileId id = TileAt(lng, lat);
        if (!_present.count(id)) return;
        const float dx = x - w * 0.5f, dy = y - h * 0.5f;
        const float d2 = dx * dx + dy * dy;
        auto it = std::find_if(_hits.begin(), _hits.end(), [&](const auto& h) { return h.second == id; });
        if (it == _hits.end())
            _hits.emplace_back(d2, id);
        else
            it->first = std::min(it->first, d2);
    };
    sample(w * 0.5f, h * 0.5f);
    // 25 by 15 points, screen edges included. A tile that falls between the sampled points is not
    // found.
    for (int gy = 0; gy <= kSamplesY; ++gy)
        for (int gx = 0; gx <= kSamplesX; ++gx) sample(w * float(gx) / kSamplesX, h * float(gy) / kSamplesY);
    // Nearest the middle first; equal distances are settled by the id, so the same hits give the
    // same order.
    std::sort(_hits.begin(), _hits.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    // The limit cuts off the tiles farthest from the middle. Tiles still fading out do not count
    // towards it.
    for (const auto& [d, id] : _hits) {
        if (int(_wanted.size()) >= maxResident) break;
        _wanted.push_back(id);
    }
}

bool EarthTiles::Busy() const {
    for (const auto& [id, t] : _tiles)
        if (!t.patch || t.fade != (t.wanted ? 1.0f : 0.0f)) return true;
    return false;
}

engine::Routine EarthTiles::Animate() {
    // Keeps frames coming while a tile decodes or fades; the work itself is done where the
    // frame is drawn from (Refresh).
    while (Busy()) co_await engine::NextFrame();
    _animating = false;
}

void EarthTiles::Refresh() {
    if (!isActiveAndEnabled()) return;
    if (!_indexRead || _indexFolder != folder) {
        // Another folder is another tile set: what the old one showed goes at once.
        for (auto& [id, t] : _tiles) Drop(id, t);
        _tiles.clear();
        _wanted.clear();
        _chosen = false;
        _indexRead = true;
        _indexFolder = folder;
        // A failed index is remembered in _usable and not read again each frame; another folder
        // gives it a new try.
        _usable = LoadIndex();
    }
    if (!_usable) return;
    engine::Transform* globeT = transform().parent();
    auto* renderer = globeT ? globeT->gameObject()->GetComponent<engine::MeshRenderer>() : nullptr;
    if (!renderer || !renderer->mesh) return;
    if (!_sphere) {
        const auto& m = *renderer->mesh;
        // PatchMesh indexes vertices, normals and uv by the same number, so all three must have
        // the 97 * 49 = 4753 entries of the expected sphere.
        if (m.vertices.size() != size_t((kSegments + 1) * (kRings + 1)) || m.uv.size() != m.vertices.size() ||
            m.normals.size() != m.vertices.size()) {
            Log::Error("EarthTiles: the globe's mesh is not the 96 x 48 sphere the tiles are cut for; no near tiles");
            _usable = false;
            return;
        }
        _sphere = renderer->mesh;
    }
    const auto& globeMat = renderer->sharedMaterial();
    // Where the globe has a second texture wider than one pixel, the tiles' alpha follows the
    // globe's _blend value; otherwise they show in full.
    _blend = globeMat && globeMat->GetTexture("_SecondTex") && globeMat->GetTexture("_SecondTex")->width() > 1
                 ? std::clamp(globeMat->GetFloat("_blend"), 0.0f, 1.0f)
                 : 1.0f;

    engine::Camera* cam = engine::Camera::main();
    if (cam) {
        const engine::Matrix4x4 toGlobe = globeT->worldToLocalMatrix();
        const Vector3 eye = toGlobe.MultiplyPoint3x4(cam->transform().position());
        const Vector3 ahead = toGlobe.MultiplyVector(cam->transform().forward());
        const float height = eye.magnitude() - kRadius;
        // The margin keeps a camera hovering at the limit from switching the tiles on and off:
        // with nearHeight 3 and farMargin 0.5 they come below 3 and go only at 3.5.
        _near = height < nearHeight + (_near ? farMargin : 0.0f);
        const bool moved = eye != _lastEye || ahead != _lastAhead;
        // Chosen again only when the view moves: a still view over open sea wants no tile and
        // does not cast its rays every frame.
        if (_near && (moved || !_chosen)) {
            ChooseWanted();
            _chosen = true;
        }
        _lastEye = eye;
        _lastAhead = ahead;
    } else {
        _near = false;
    }
    // Emptying _wanted sends the drawn tiles into their fade-out below; clearing _chosen makes the
    // next approach choose anew.
    if (!_near) {
        _wanted.clear();
        _chosen = false;
    }

    // A tile that turns out not to load is taken off the grid, and the view chooses again.
    bool forget = false;
    for (const TileId& id : _wanted) {
        if (_tiles.count(id)) continue;
        const std::string file = folder + "/" + TileName(id) + ".jpg";
        auto tex = engine::Texture::FromFile(InFolder(folder, TileName(id) + ".jpg"));
        if (!tex) {
            Log::Error("EarthTiles: tile " + file + " did not load; the globe's own surface shows there");
            _present.erase(id);
            // _wanted is being walked here, so the new choice waits until both loops are done. The
            // tile has left _present and is not tried again until the index is read anew.
            forget = true;
            continue;
        }
        // Neighbouring tiles meet edge to edge: no wrapping onto the far side of the picture.
        tex->wrapMode = engine::TextureWrapMode::Clamp;
        tex->name = "EarthTile " + TileName(id);
        _tiles[id].texture = std::move(tex);
    }

    // Unscaled time keeps the fade going at any time scale. With fadeSeconds 0.5 and a frame of
    // 0.02 s a step is 0.04, so a fade takes 25 frames; 0 or less makes it a single step.
    const float step = fadeSeconds > 0 ? engine::Time::unscaledDeltaTime / fadeSeconds : 1.0f;
    int started = 0;
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        Tile& t = it->second;
        // A tile wanted again while it fades out still has its patch, so it turns round from its
        // present fade without loading.
        t.wanted = std::find(_wanted.begin(), _wanted.end(), it->first) != _wanted.end();
        if (!t.patch) {
            // Not drawn yet: a load no longer wanted is simply let go.
            if (!t.wanted) {
                Drop(it->first, t);
                it = _tiles.erase(it);
                continue;
            }
            // At most uploadsPerFrame patches are made in one frame, which spreads the work of a
            // new view; the other tiles stay without a patch and are tried in the next frame.
            if (started < uploadsPerFrame && t.texture->decodeReady()) {
                if (t.texture->pixels().empty()) {
                    Log::Error("EarthTiles: tile " + TileName(it->first) +
                               " does not decode; the globe's own surface shows there");
                    _present.erase(it->first);
                    std::erase(_wanted, it->first);
                    forget = true;
                    it = _tiles.erase(it);
                    continue;
                }
                ++started;
                engine::SceneObject* o = gameObject()->world()->CreateObject(TileName(it->first), gameObject());
                auto* r = o->AddComponent<engine::MeshRenderer>();
                r->mesh = PatchMesh(it->first);
                t.material = std::make_shared<engine::Material>("Globe/Tile");
                t.material->SetTexture("_MainTex", t.texture);
                t.material->SetColor("_Color", {1, 1, 1, 0});
                r->SetSharedMaterial(t.material);
                t.patch = o;
                t.fade = 0;
                ApplyAlpha(t);
                ApplyNight(it->first, t, globeMat.get());
            }
            ++it;
            continue;
        }
        // Fading starts the frame after the first draw, so a tile never appears at once.
        t.fade = std::clamp(t.fade + (t.wanted ? step : -step), 0.0f, 1.0f);
        ApplyAlpha(t);
        ApplyNight(it->first, t, globeMat.get());
        if (!t.wanted && t.fade <= 0.0f) {
            Drop(it->first, t);
            it = _tiles.erase(it);
            continue;
        }
        ++it;
    }
    // The failed tiles have freed places under maxResident, so the view chooses again; what it
    // adds is loaded by the next Refresh.
    if (forget) {
        _wanted.clear();
        if (_near) ChooseWanted();
    }
    if (!_animating && Busy()) {
        _animating = true;
        StartRoutine(Animate());
    }
}

GLOBE_COMPONENT(EarthTiles, FIELD(folder), FIELD(nearHeight), FIELD(farMargin), FIELD(maxResident), FIELD(fadeSeconds),
                FIELD(uploadsPerFrame));
