/*
 * Steps a UI image through the sprites of an atlas on a repeating timer that runs from OnEnable to
 * OnDisable. Each tick builds the frame's name, shows that sprite and advances the index. The
 * index survives disabling, so the animation resumes where it stopped.
 */
#include "app/ui/AniSprite.h"

#include "engine/core/Log.h"
#include "engine/render/Sprite.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Image.h"

using namespace engine;

namespace {

constexpr const char* kStep = "AniSpriteFunc";

// The atlas by name ("saUI"), from the catalog's registrations or the packaged atlases.
FieldInfo AtlasField() {
    return FieldInfo{"sa", [](Component& c, const Json& v, FieldContext& ctx, std::string& err) {
                         std::string name;
                         if (!FieldReader<std::string>::Read(v, name, ctx, err)) return false;
                         auto& self = static_cast<AniSprite&>(c);
                         self.sa = name.empty() ? nullptr : SpriteAtlas::Find(name);
                         // An unknown atlas is logged but doesn't fail the field; the ticks then
                         // count on without setting a sprite.
                         if (!name.empty() && !self.sa)
                             Log::Error("AniSprite: sprite atlas \"" + name + "\" not found");
                         return true;
                     }};
}

}  // namespace

void AniSprite::OnEnable() {
    if (!_prepared) {
        _prepared = true;
        // Done on the first enable only, so a later change of _0Count has no effect. A negative
        // count would turn into a huge size_t, hence the clamp to 0.
        _0String.assign(size_t(_0Count > 0 ? _0Count : 0), '0');
        img = GetComponent<UIImage>();
    }
    // The first frame shows at once, not one interval late.
    AniSpriteFunc();
    InvokeRepeating([this] { AniSpriteFunc(); }, speed, speed, kStep);
}

void AniSprite::OnDisable() {
    CancelInvoke(kStep);
}

std::string AniSprite::FrameName(int32_t index) const {
    std::string number = std::to_string(index);
    // With five zeros, frame 12 gets three more in front and reads "00012"; a number already
    // longer is not cut.
    if (number.size() < _0String.size()) number.insert(0, _0String.size() - number.size(), '0');
    std::string name = s;
    for (size_t at = name.find("{0}"); at != std::string::npos; at = name.find("{0}", at + number.size()))
        name.replace(at, 3, number);
    return name;
}

void AniSprite::AniSpriteFunc() {
    if (img && sa) img->SetSprite(sa->GetSprite(FrameName(_aniSpriteIndex)));
    ++_aniSpriteIndex;
    // With a count of 0 or 1 the index falls back to 0 on each tick.
    if (_aniSpriteIndex >= count) _aniSpriteIndex = 0;
}

GLOBE_COMPONENT(AniSprite, AtlasField(), FIELD(s), FIELD(count), FIELD(speed), FIELD(_0Count));
