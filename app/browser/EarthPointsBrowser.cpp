// The category browser's markers on the globe's marker registry.
#include <cmath>
#include <memory>

#include "app/assets/AssetMgr.h"
#include "app/assets/ResourceManager.h"
#include "app/browser/AndroidTestBtn.h"
#include "app/browser/BrowserRecords.h"
#include "app/browser/SpriteListID.h"
#include "app/browser/UIContro.h"
#include "app/globe/EarthPoints.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Renderer.h"
#include "engine/render/Sprite.h"

using engine::Log;

namespace {

// Returns NaN for text that gives no number, because 0 is a valid longitude or latitude. Callers
// must test with isnan, as NaN compares unequal even to itself.
float Number(const std::string& s) {
    return Degrees(s).value_or(NAN);
}

// Made from the template under the marker container, named after the place, up along `up`.
engine::SceneObject* MakeMarker(EarthPoints& points, const EarthExplainList& item, engine::Vector3 position,
                                engine::Vector3 up, std::shared_ptr<engine::Sprite> picture, engine::Vector3 boxCenter,
                                float scale) {
    if (!points.SpriteTemplate) return nullptr;
    engine::SceneObject* parent = points.Parent ? points.Parent->gameObject() : nullptr;
    engine::SceneObject* marker = engine::Instantiate(*points.SpriteTemplate.get(), parent, false);
    marker->transform().localPosition = position;
    if (auto* r = marker->GetComponent<engine::SpriteRenderer>()) r->sprite = std::move(picture);
    if (auto* box = marker->GetComponent<engine::BoxCollider>()) {
        // Nearly flat, 2 by 2 in the marker's own units; at a scale of 0.1 that is 0.2 by 0.2
        // under the parent.
        box->size = {2, 2, 0.02f};
        box->center = boxCenter;
    }
    marker->transform().localScale = {scale, scale, scale};
    // The name and the list number below are what a tap passes on: ClickShowOrHide looks up list 0
    // by this exact name, so changing either breaks the selection.
    marker->name = item.name;
    marker->transform().localRotation = engine::Quaternion::FromToRotation(engine::Vector3::up(), up);
    if (auto* tag = marker->GetComponent<SpriteListID>()) tag->ListID = 0;
    return marker;
}

// Scales to length 1: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A vector near zero gives
// zero instead of a division by almost nothing.
engine::Vector3 Direction(engine::Vector3 p) {
    float m = p.magnitude();
    return m > 0.00001f ? p * (1.0f / m) : engine::Vector3{0, 0, 0};
}

size_t Characters(const std::string& s) {
    size_t n = 0;
    // Skips UTF-8 continuation bytes, which have the form 10xxxxxx. "A中" is four bytes but counts
    // as 2.
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace

engine::Routine EarthPoints::LoadJingXuan() {
    co_await waitS;
    const std::string file = UIContro::CategoryFile(0);
    bool finished = false;
    std::shared_ptr<std::string> text;
    // The callbacks write to this routine's locals by reference, so it must stay here until one
    // has answered. Both set finished; a path that did not would keep the loop below waiting
    // forever.
    AssetMgr::Instance()->GetText(
        file, [&](std::string t) { text = std::make_shared<std::string>(std::move(t)), finished = true; },
        [&](std::string error) {
            Log::Error(file + ": " + Log::Outside(error));
            finished = true;
        });
    while (!finished) co_await engine::NextFrame();
    if (!text) co_return;
    std::string error;
    std::optional<RootModel> root = DecodeRootModel(*text, &error);
    if (!root) {
        Log::Error(file + ": " + error);
        co_return;
    }
    for (const EarthExplainList& item : root->content.EarthExplainList) {
        float lng = Number(item.lng), lat = Number(item.lat);
        // A place without a number for its position stands nowhere; the others still do.
        if (std::isnan(lng) || std::isnan(lat)) {
            Log::Error(item.name + ": lat/lng is not a number");
            continue;
        }
        engine::Vector3 p = Conversion(lng, lat);
        engine::Vector3 d = Direction(p);
        auto picture =
            ResourceManager::Instance ? ResourceManager::Instance->GetEarthShowImg(StemOf(item.earthShowImg)) : nullptr;
        // Lifts the marker 0.1 outward from the surface: a point 5 from the centre is placed at
        // 5.1.
        MakeMarker(*this, item, d * (p.magnitude() + 0.1f), d, std::move(picture), {0, 0, 0}, 0.1f);
        // Strictly greater, so the first of several equally long names is kept.
        if (Characters(item.name) > Characters(maxname)) maxname = item.name;
    }
    Log::Info(maxname);
}

// Makes markers from pictures fetched one by one. Unlike LoadJingXuan it places them at the point
// itself without a lift, at scale 0.15 and with the box centre one unit up. It does not wait for
// the answers, so each callback tests self.
engine::Routine EarthPoints::LoadImages() {
    co_await waitS;
    const std::string file = UIContro::CategoryFile(0);
    engine::Ref<EarthPoints> self = this;
    AssetMgr::Instance()->GetText(
        file,
        [self](std::string text) {
            if (!self) return;
            std::optional<RootModel> root = DecodeRootModel(text);
            if (!root) return;
            for (const EarthExplainList& item : root->content.EarthExplainList) {
                float lng = Number(item.lng), lat = Number(item.lat);
                if (std::isnan(lng) || std::isnan(lat)) continue;
                engine::Vector3 p = self->Conversion(lng, lat);
                // Without this object no picture address can be formed for any place, so the whole
                // loop ends.
                if (!AndroidTestBtn::Instance) return;
                // The item and point are captured by value because the picture may arrive after
                // the loop and its decoded list are gone. A picture that fails is logged and its
                // place gets no marker.
                AssetMgr::Instance()->GetSprite(
                    AndroidTestBtn::Instance->PictureAddress("earthShowImg/" + FileNameOf(item.earthShowImg)),
                    [self, item, p](std::shared_ptr<engine::Sprite> sprite) {
                        if (self) MakeMarker(*self, item, p, Direction(p), std::move(sprite), {0, 1, 0}, 0.15f);
                    },
                    [](std::string error) { Log::Error(Log::Outside(error)); }, true);
            }
        },
        [file](std::string error) { Log::Error(file + ": " + Log::Outside(error)); });
}
