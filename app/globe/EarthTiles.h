#pragma once
// The globe's near surface in tiles. At the nearest zooms one texel of the 2048 x 1024 surface
// covers several screen pixels, so land is blurred and coasts are soft. The packaged tiles
// (data/tiles/earth, made by tools/pipeline/tiles.py) hold the same surface at six times its
// resolution with coastlines drawn from vector data. When the camera comes near, the tiles under
// the view are read and decoded on the engine's decode workers, then laid over the globe as
// patches of its own mesh and faded in; tiles that leave the view, or all of them when the
// camera goes far, fade out and are let go. Only the tiles the view shows are kept, at most
// `maxResident` of them, nearest the middle of the screen first.
//
// A patch is cut from the globe's own sphere (same vertices, same triangles), drawn right after
// the globe with its lighting, so the day and night, the city lights and the overlay shells above
// it line up with it as they do with the globe. The globe's "_blend" scales the tiles: they are
// the near picture, and show only as far as the globe shows it.
//
// Sits on a child of the globe ("EarthTiles"); the globe is its parent.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/routine/Routine.h"

namespace engine {
class Material;
class Mesh;
class SceneObject;
class Texture;
class World;
}  // namespace engine

class EarthTiles : public engine::Behaviour {
public:
    // The tile folder, relative to the packaged data folder (or absolute); its tiles.json names
    // the grid.
    std::string folder = "tiles/earth";
    // The camera's height over the surface, in globe radii of 10 units (so in units), under which
    // tiles are wanted; above it plus `farMargin` they are let go. The globe camera's zoom
    // position 8 is about 7 units up, its nearest position 3.
    float nearHeight = 7.5f;
    float farMargin = 1.0f;
    int maxResident = 20;
    float fadeSeconds = 0.6f;
    // Tiles first drawn per frame: each is uploaded then, on the main thread (a few ms under a
    // software driver), so they join one at a time.
    int uploadsPerFrame = 1;

    struct TileId {
        int row = 0, col = 0;
        bool operator<(const TileId& o) const { return row != o.row ? row < o.row : col < o.col; }
        bool operator==(const TileId& o) const { return row == o.row && col == o.col; }
    };

    // The tile of the grid that holds a place (degrees); row 0 is the northernmost.
    TileId TileAt(float lngDeg, float latDeg) const;
    // A tile's west, east, south and north edges in degrees (x, y, z, w).
    engine::Vector4 TileBounds(TileId id) const;
    // Tiles holding a picture now (decoding, fading or shown).
    int ResidentCount() const { return int(_tiles.size()); }
    bool IsResident(TileId id) const { return _tiles.count(id) != 0; }
    // Resident and drawn at full strength.
    bool IsShown(TileId id) const;
    std::vector<TileId> Resident() const;
    // The tiles the current view asks for, nearest the screen's middle first.
    const std::vector<TileId>& Wanted() const { return _wanted; }
    bool HasTile(TileId id) const { return _present.count(id) != 0; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Tile {
        std::shared_ptr<engine::Texture> texture;
        engine::SceneObject* patch = nullptr;  // owned by the scene, under this object
        std::shared_ptr<engine::Material> material;
        float fade = 0;  // 0..1, towards 1 while wanted
        bool wanted = true;
    };
    bool LoadIndex();
    void Refresh();
    void ChooseWanted();
    void Step(float dt);
    bool Busy() const;
    engine::Routine Animate();
    std::shared_ptr<engine::Mesh> PatchMesh(TileId id) const;
    void ApplyAlpha(Tile& t) const;
    void ApplyNight(TileId id, Tile& t, const engine::Material* globe) const;
    void Drop(TileId id, Tile& t);

    bool _indexRead = false, _usable = false;
    std::string _indexFolder;
    int _tileSize = 512;
    float _rowDegrees = 15;
    std::vector<int> _columns;
    std::map<TileId, bool> _present;
    std::map<TileId, Tile> _tiles;
    std::vector<TileId> _wanted;
    std::vector<std::pair<float, TileId>> _hits;
    bool _near = false;
    bool _chosen = false;  // _wanted was chosen for the view since it came near
    bool _animating = false;
    float _blend = 1;
    std::shared_ptr<engine::Mesh> _sphere;  // the globe's mesh the patches are cut from
    engine::Vector3 _lastEye, _lastAhead;
    engine::World* _hookWorld = nullptr;
    int _hook = 0;
};
