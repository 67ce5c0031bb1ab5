#pragma once
// Shared helpers of the globe view: geographic positions on the globe model, the lift that
// keeps markers above the surface, and the small text and number utilities the UI shares.
// Texts are UTF-8; every "character" count below counts Unicode code points.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.h"

namespace engine {
class ITextLabel;
struct DownloadStatus;
}  // namespace engine

namespace Entities {
struct Root;
struct CountryList;
}  // namespace Entities

class EarthExtention {
public:
    EarthExtention() = delete;

    // Radius of the globe model in its own frame.
    static constexpr float Radius = 10.0f;
    // How far ToExtendPos lifts a point off the surface.
    static constexpr float Lift = 0.11f;

    // Local position on the globe for x = longitude, y = latitude (degrees).
    static engine::Vector3 Conversion(engine::Vector2 lngLat);
    // The point pushed outward along its own radius by Lift; zero for a (near) zero vector.
    static engine::Vector3 ToExtendPos(engine::Vector3 v);

    // Linear map of [t1, t2] onto [s1, s2], not clamped.
    static float Remap(float x, float t1, float t2, float s1, float s2);
    static float Remap(float x, float t1, float t2);

    // "mm:ss", or "hh:mm:ss" from an hour on; the fraction of a second is dropped.
    static std::string GetFormatTime(float s);
    // The first len characters followed by "..." when s is longer than len, else s.
    static std::string ToOmitString(std::string_view s, int len);
    // The items, each but the last followed by a line feed; "" for a missing or empty list.
    static std::string To1String(const std::vector<std::string>& list);
    static std::string To1String(const std::optional<std::vector<std::string>>& list);
    // The items joined with s; "" for a missing or empty list.
    static std::string To1String(const std::vector<std::string>& list, std::string_view s);
    static std::string To1String(const std::optional<std::vector<std::string>>& list, std::string_view s);

    // Shows abc on the label, shortened with "..." until its one-line width fits preferredWidth.
    // When even "..." alone is too wide, "..." stays.
    static void SetText(engine::ITextLabel* txt, std::string abc, float preferredWidth);

    // The first country (group order, then list order) whose modelUrl is exactly s, from the
    // main controller's knowledge records; null without a main controller or a match.
    static const Entities::CountryList* GetCountryList(std::string_view s);
    static const Entities::CountryList* GetCountryList(const Entities::Root& records, std::string_view s);
    // Where the one-argument GetCountryList finds the knowledge records. The main controller
    // lives above the globe's library, so it hands the records down when it is created; the
    // source belongs to the current engine and ends with it. Empty: no records.
    using KnowledgeRecords = std::function<const Entities::Root*()>;
    static void SetKnowledgeRecords(KnowledgeRecords source);

    // One information line with the label, the byte counts and the fraction done.
    static void PrintDownload(const engine::DownloadStatus& ds, std::string_view s);
};
