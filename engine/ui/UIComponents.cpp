/*
 * Ties the UI components to the JSON of scene files. The enum tables and FieldReader
 * specialisations turn JSON values into C++ ones, the registrations list which members or setters
 * a component exposes and under which name, and RegisterUIComponents runs them. A field is read by
 * the FieldReader of its type, which returns false with a message on bad input. The
 * specialisations stand above the registrations because C++ wants them declared before the
 * templates using them are instantiated.
 */
#include "engine/ui/UIComponents.h"

#include <filesystem>
#include <map>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Paths.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Controls.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIFields.h"

namespace engine {

// The reader made here matches names exactly, case included, and fails on an unlisted one. A
// number is accepted too and cast straight to the enum, so renumbering an enum changes the meaning
// of scene files that use numbers.
GLOBE_ENUM_NAMES(TextAnchor, {"UpperLeft", TextAnchor::UpperLeft}, {"UpperCenter", TextAnchor::UpperCenter},
                 {"UpperRight", TextAnchor::UpperRight}, {"MiddleLeft", TextAnchor::MiddleLeft},
                 {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
                 {"LowerLeft", TextAnchor::LowerLeft}, {"LowerCenter", TextAnchor::LowerCenter},
                 {"LowerRight", TextAnchor::LowerRight});
GLOBE_ENUM_NAMES(HorizontalWrapMode, {"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow});
GLOBE_ENUM_NAMES(VerticalWrapMode, {"Truncate", VerticalWrapMode::Truncate}, {"Overflow", VerticalWrapMode::Overflow});
GLOBE_ENUM_NAMES(GridLayoutGroup::Constraint, {"Flexible", GridLayoutGroup::Constraint::Flexible},
                 {"FixedColumnCount", GridLayoutGroup::Constraint::FixedColumnCount},
                 {"FixedRowCount", GridLayoutGroup::Constraint::FixedRowCount});
GLOBE_ENUM_NAMES(ContentSizeFitter::FitMode, {"Unconstrained", ContentSizeFitter::FitMode::Unconstrained},
                 {"MinSize", ContentSizeFitter::FitMode::MinSize},
                 {"PreferredSize", ContentSizeFitter::FitMode::PreferredSize});
GLOBE_ENUM_NAMES(CanvasScaler::ScaleMode, {"ConstantPixelSize", CanvasScaler::ScaleMode::ConstantPixelSize},
                 {"ScaleWithScreenSize", CanvasScaler::ScaleMode::ScaleWithScreenSize});
GLOBE_ENUM_NAMES(UIImage::Type, {"Simple", UIImage::Type::Simple}, {"Sliced", UIImage::Type::Sliced});
GLOBE_ENUM_NAMES(Slider::Direction, {"LeftToRight", Slider::Direction::LeftToRight},
                 {"RightToLeft", Slider::Direction::RightToLeft}, {"BottomToTop", Slider::Direction::BottomToTop},
                 {"TopToBottom", Slider::Direction::TopToBottom});
GLOBE_ENUM_NAMES(ScrollRect::MovementType, {"Unrestricted", ScrollRect::MovementType::Unrestricted},
                 {"Elastic", ScrollRect::MovementType::Elastic}, {"Clamped", ScrollRect::MovementType::Clamped});
GLOBE_ENUM_NAMES(InputField::LineType, {"SingleLine", InputField::LineType::SingleLine},
                 {"MultiLineNewline", InputField::LineType::MultiLineNewline});

// [left, right, top, bottom], or one number for all four.
template <>
struct FieldReader<RectOffset> {
    // A lone 8 sets all four sides to 8, while [4, 6, 8, 10] gives left 4, right 6, top 8 and
    // bottom 10. The list goes into a local array first, so when it fails the offsets keep their
    // old values.
    static bool Read(const Json& v, RectOffset& o, FieldContext&, std::string& e) {
        if (v.IsNumber()) {
            o.left = o.right = o.top = o.bottom = float(v.AsNumber());
            return true;
        }
        float f[4];
        if (!ReadFloats(v, f, 4, e)) return false;
        o = {f[0], f[1], f[2], f[3]};
        return true;
    }
};

// {"enabled": true, "rotation": -90, "keys": [[0, "#FFF7BD"], [1, "#FFDC3D"]]}
template <>
struct FieldReader<UIGradient> {
    static bool Read(const Json& v, UIGradient& g, FieldContext& ctx, std::string& e) {
        if (!v.IsObject()) {
            e = "expected a gradient object";
            return false;
        }
        // A fresh gradient keeps the keys of an earlier read from piling up under the new ones.
        // Giving the object is enough to switch the gradient on, unless it says "enabled": false.
        // After an error further down, g holds what was read so far.
        g = UIGradient{};
        g.enabled = true;
        for (auto& [k, val] : v.Members()) {
            if (k == "enabled") {
                if (!FieldReader<bool>::Read(val, g.enabled, ctx, e)) return false;
            } else if (k == "rotation") {
                if (!FieldReader<float>::Read(val, g.rotation, ctx, e)) return false;
            } else if (k == "keys") {
                if (!val.IsArray()) {
                    e = "gradient keys must be a list of [time, colour]";
                    return false;
                }
                for (auto& item : val.Items()) {
                    if (!item.IsArray() || item.Items().size() != 2 || !item.Items()[0].IsNumber()) {
                        e = "a gradient key is [time, colour]";
                        return false;
                    }
                    GradientKey key;
                    key.time = float(item.Items()[0].AsNumber());
                    if (!FieldReader<Color>::Read(item.Items()[1], key.color, ctx, e)) return false;
                    g.keys.push_back(key);
                }
            } else {
                e = "unknown gradient key \"" + k + "\"";
                return false;
            }
        }
        return true;
    }
};

// {"normalColor": "#FFFFFF", "pressedColor": [0.8, 0.8, 0.8, 1], ...}
template <>
struct FieldReader<ColorBlock> {
    // Unlike the gradient reader, this one does not reset its target: colours the JSON leaves out
    // keep their current values, so {"pressedColor": [0.8, 0.8, 0.8, 1]} changes that one colour
    // alone.
    static bool Read(const Json& v, ColorBlock& b, FieldContext& ctx, std::string& e) {
        if (!v.IsObject()) {
            e = "expected a colour block object";
            return false;
        }
        for (auto& [k, val] : v.Members()) {
            Color* target = k == "normalColor"        ? &b.normalColor
                            : k == "highlightedColor" ? &b.highlightedColor
                            : k == "pressedColor"     ? &b.pressedColor
                            : k == "disabledColor"    ? &b.disabledColor
                                                      : nullptr;
            // The multiplier is a number and has no target colour, so it must be handled before
            // the null check, which would reject it as unknown.
            if (k == "colorMultiplier") {
                if (!FieldReader<float>::Read(val, b.colorMultiplier, ctx, e)) return false;
                continue;
            }
            if (!target) {
                e = "unknown colour block key \"" + k + "\"";
                return false;
            }
            if (!FieldReader<Color>::Read(val, *target, ctx, e)) return false;
        }
        return true;
    }
};

namespace {

// The UI's own atlases live beside its other packaged files, in "ui/<atlas>.json"; they are
// registered the first time a scene names them. Every other atlas comes from the registry.
struct UIAtlases {
    // A null entry records that no atlas of that name was loaded from "ui/", so its file is not
    // looked for again until the map is cleared.
    std::map<std::string, std::shared_ptr<SpriteAtlas>> own;
    // Clearing also forgets the null entries, so files are looked for afresh. The callback holds
    // this, so the struct must stay at one address; declared after own, gpu is destroyed before
    // it.
    GpuCacheEntry gpu{[this] { own.clear(); }};
};

// For atlas "hud" this checks the map, then on the first request "ui/hud.json", and ends in
// SpriteAtlas::Resolve whether or not that file exists. An own atlas is registered on every call,
// just before that lookup by name.
std::shared_ptr<Sprite> ResolveUISprite(const SpriteRef& ref) {
    auto& own = Engine::Current().Service<UIAtlases>().own;
    auto it = own.find(ref.atlas);
    if (it == own.end()) {
        std::shared_ptr<SpriteAtlas> atlas;
        std::error_code ec;
        auto path = Paths::Packaged("ui/" + ref.atlas + ".json");
        if (std::filesystem::is_regular_file(path, ec)) atlas = SpriteAtlas::Load(path.string());
        it = own.emplace(ref.atlas, atlas).first;
    }
    if (it->second) SpriteAtlas::Register(ref.atlas, it->second);
    return SpriteAtlas::Resolve(ref);
}

// "@sprite:atlas/name": a missing atlas or sprite leaves the image without a picture.
FieldInfo SpriteField() {
    // The cast to UIImage below is unchecked, so this field may only be listed for that type or
    // one derived from it. The same goes for TextureField and RawImage.
    return FieldInfo{"sprite", [](Component& c, const Json& v, FieldContext& ctx, std::string& err) {
                         SpriteRef ref;
                         if (!FieldReader<SpriteRef>::Read(v, ref, ctx, err)) return false;
                         static_cast<UIImage&>(c).SetSprite(ref.empty() ? nullptr : ResolveUISprite(ref));
                         return true;
                     }};
}

// A picture file under the packaged data folder.
FieldInfo TextureField() {
    return FieldInfo{"texture", [](Component& c, const Json& v, FieldContext& ctx, std::string& err) {
                         std::string path;
                         if (!FieldReader<std::string>::Read(v, path, ctx, err)) return false;
                         static_cast<RawImage&>(c).texture = path.empty() ? nullptr : Texture::Load(path);
                         return true;
                     }};
}

}  // namespace

// With PROPERTY, a value that does not parse never reaches the setter. UIFIELD, used below, reads
// straight into the member and calls no setter.
GLOBE_COMPONENT(RectTransform, PROPERTY("anchorMin", SetAnchorMin), PROPERTY("anchorMax", SetAnchorMax),
                PROPERTY("pivot", SetPivot), PROPERTY("anchoredPosition", SetAnchoredPosition),
                PROPERTY("sizeDelta", SetSizeDelta));
GLOBE_COMPONENT(Canvas, UIFIELD(sortingOrder));
GLOBE_COMPONENT(CanvasScaler, UIFIELD(uiScaleMode), UIFIELD(referenceResolution), UIFIELD(matchWidthOrHeight),
                UIFIELD(scaleFactor));
GLOBE_COMPONENT(CanvasGroup, UIFIELD(alpha), UIFIELD(interactable), UIFIELD(blocksRaycasts),
                UIFIELD(ignoreParentGroups));
// Scene files say "Image", while the register function takes the C++ name, GlobeRegister_UIImage.
// The type member appears as "imageType", since "type" already names the component in a scene
// entry.
GLOBE_COMPONENT_AS(UIImage, "Image", UIFIELD(color), UIFIELD(raycastTarget), SpriteField(),
                   UIFIELD_AS("imageType", type), UIFIELD(preserveAspect), UIFIELD(fillCenter),
                   UIFIELD(pixelsPerUnitMultiplier));
GLOBE_COMPONENT(RawImage, UIFIELD(color), UIFIELD(raycastTarget), TextureField(), UIFIELD(uvRect));
GLOBE_COMPONENT(RoundedImage, UIFIELD(color), UIFIELD(raycastTarget), UIFIELD(cornerRadius), UIFIELD(outlineWidth),
                UIFIELD(gradient));
// Only the text goes through a setter. Writing the layout settings directly is enough, because
// Text compares a hash of them whenever it is measured or laid out.
GLOBE_COMPONENT(Text, UIFIELD(color), UIFIELD(raycastTarget), PROPERTY("text", SetText), UIFIELD(font),
                UIFIELD(fontSize), UIFIELD(alignment), UIFIELD(lineSpacing), UIFIELD(supportRichText),
                UIFIELD(horizontalOverflow), UIFIELD(verticalOverflow));
GLOBE_COMPONENT(Mask, UIFIELD(showMaskGraphic));
GLOBE_COMPONENT(Button, UIFIELD(interactable), UIFIELD(colors), UIFIELD(targetGraphic));
GLOBE_COMPONENT(Slider, UIFIELD(interactable), UIFIELD(colors), UIFIELD(targetGraphic), UIFIELD(fillRect),
                UIFIELD(handleRect), UIFIELD(direction), UIFIELD(minValue), UIFIELD(maxValue), UIFIELD(wholeNumbers),
                PROPERTY("value", SetValueWithoutNotify));
// There are no fields to set, but the registration is still what lets a scene file name the
// component.
GLOBE_COMPONENT(EventTrigger);
GLOBE_COMPONENT(ScrollRect, UIFIELD(content), UIFIELD(viewport), UIFIELD(horizontal), UIFIELD(vertical),
                UIFIELD(movementType), UIFIELD(elasticity), UIFIELD(inertia), UIFIELD(decelerationRate),
                UIFIELD(scrollSensitivity));
// The first nine fields repeat those of ScrollRect. A registration exposes only what it lists, so
// a field added there must be added here as well before scene files can set it on this type.
GLOBE_COMPONENT(RecyclingList, UIFIELD(content), UIFIELD(viewport), UIFIELD(horizontal), UIFIELD(vertical),
                UIFIELD(movementType), UIFIELD(elasticity), UIFIELD(inertia), UIFIELD(decelerationRate),
                UIFIELD(scrollSensitivity), UIFIELD(cellTemplate), UIFIELD(cellTemplateAsset), UIFIELD(totalCount),
                UIFIELD(columns), UIFIELD(cellSize), UIFIELD(spacing), UIFIELD(padding));
GLOBE_COMPONENT(InputField, UIFIELD(interactable), UIFIELD(colors), UIFIELD(targetGraphic), UIFIELD(textComponent),
                UIFIELD(placeholder), UIFIELD(characterLimit), UIFIELD(lineType), UIFIELD(caretColor),
                PROPERTY("text", SetTextWithoutNotify));
GLOBE_COMPONENT(EventSystem, UIFIELD(pixelDragThreshold));
GLOBE_COMPONENT(CellIndexLabel, UIFIELD(format), UIFIELD(first), UIFIELD(label));

// UIFIELD takes its members from Self, the type being registered, so one list serves both groups
// below, and a field added here must exist in both.
#define GLOBE_HV_FIELDS                                                                      \
    UIFIELD(padding), UIFIELD(childAlignment), UIFIELD(spacing), UIFIELD(childControlWidth), \
        UIFIELD(childControlHeight), UIFIELD(childForceExpandWidth), UIFIELD(childForceExpandHeight)
GLOBE_COMPONENT(HorizontalLayoutGroup, GLOBE_HV_FIELDS);
GLOBE_COMPONENT(VerticalLayoutGroup, GLOBE_HV_FIELDS);
GLOBE_COMPONENT(GridLayoutGroup, UIFIELD(padding), UIFIELD(childAlignment), UIFIELD(cellSize), UIFIELD(spacing),
                UIFIELD(constraint), UIFIELD(constraintCount));
GLOBE_COMPONENT(ContentSizeFitter, UIFIELD(horizontalFit), UIFIELD(verticalFit));
// The scene names differ from the member names: "preferredWidth": 120 ends up in
// preferredWidthValue. A member can be renamed here without touching scene files, whereas with
// UIFIELD the member's name is the scene name.
GLOBE_COMPONENT(LayoutElement, UIFIELD_AS("ignoreLayout", ignore), UIFIELD_AS("minWidth", minWidthValue),
                UIFIELD_AS("minHeight", minHeightValue), UIFIELD_AS("preferredWidth", preferredWidthValue),
                UIFIELD_AS("preferredHeight", preferredHeightValue), UIFIELD_AS("flexibleWidth", flexibleWidthValue),
                UIFIELD_AS("flexibleHeight", flexibleHeightValue), UIFIELD_AS("layoutPriority", priority));

// A new component needs a line here as well as its registration above. The macro for UIImage also
// runs its function from a static initialiser, so registering a type twice has to be harmless.
void RegisterUIComponents() {
    GlobeRegister_RectTransform();
    GlobeRegister_Canvas();
    GlobeRegister_CanvasScaler();
    GlobeRegister_CanvasGroup();
    GlobeRegister_UIImage();
    GlobeRegister_RawImage();
    GlobeRegister_RoundedImage();
    GlobeRegister_Text();
    GlobeRegister_Mask();
    GlobeRegister_Button();
    GlobeRegister_Slider();
    GlobeRegister_EventTrigger();
    GlobeRegister_ScrollRect();
    GlobeRegister_RecyclingList();
    GlobeRegister_InputField();
    GlobeRegister_EventSystem();
    GlobeRegister_CellIndexLabel();
    GlobeRegister_HorizontalLayoutGroup();
    GlobeRegister_VerticalLayoutGroup();
    GlobeRegister_GridLayoutGroup();
    GlobeRegister_ContentSizeFitter();
    GlobeRegister_LayoutElement();
}

}  // namespace engine
