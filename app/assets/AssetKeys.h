#pragma once
// Every asset key the view loads from the catalog. Keys are case-sensitive; the formatted ones
// put the decimal id or a picture's base name into a fixed pattern.
#include <string>
#include <string_view>

namespace AssetKeys {

// Configuration texts: the fallback of the five content documents, and the update list.
inline constexpr const char* get3DList = "get3DList";
inline constexpr const char* getExploreContent_KN = "getExploreContent_KN";
inline constexpr const char* getExploreContent_SC = "getExploreContent_SC";
inline constexpr const char* getExploreContent_MOON = "getExploreContent_MOON";
inline constexpr const char* getExploreContent_Line = "getExploreContent_Line";
inline constexpr const char* CheckUpdate = "CheckUpdate";

// Globe textures, by the material property they go to.
inline constexpr const char* EarthMainTex = "20231025-114027";   // "_MainTex"
inline constexpr const char* EarthSecondTex = "Earth_Map01(3)";  // "_SecondTex"
inline constexpr const char* EarthMaskMap = "Earth_Map03";       // "_MaskMap"
inline constexpr const char* EarthNight = "EarthNight";          // the night layer's "_BaseMap"

// Sprite atlases.
inline constexpr const char* saCountry = "saCountry";
inline constexpr const char* saCommon = "saCommon";
inline constexpr const char* saEarthCommon = "saEarthCommon";
inline constexpr const char* saLine = "saLine";
inline constexpr const char* sa3D = "sa3D";

// The globe object of the catalog-based loading scene.
inline constexpr const char* Earth = "Earth";

// "line{0}", "lineOverlay{0}", "lineEarth{0}" with a route id.
inline std::string Line(int id) {
    return "line" + std::to_string(id);
}
inline std::string LineOverlay(int id) {
    return "lineOverlay" + std::to_string(id);
}
inline std::string LineEarth(int id) {
    return "lineEarth" + std::to_string(id);
}

// "sa" + the file name of a record's earthShowImg without its folder and extension: the
// frames of one animated marker.
inline std::string FrameAtlas(std::string_view earthShowImg) {
    size_t slash = earthShowImg.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? earthShowImg : earthShowImg.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    return "sa" + std::string(name);
}

}  // namespace AssetKeys
