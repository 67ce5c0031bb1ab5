#include "app/globe/EarthExtention.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "app/content/Entities.h"
#include "engine/core/DownloadStatus.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/TextLabel.h"

namespace {

// Evaluated in double and rounded to float once, so the same place always gives the same bits
// whichever caller converts it.
float Cos(float radians) {
    return float(std::cos(double(radians)));
}
float Sin(float radians) {
    return float(std::sin(double(radians)));
}

float ToRadians(float degrees) {
    return degrees / 180.0f * engine::Mathf::PI;
}

// Byte offset just past the code point that starts at i. A malformed sequence counts one
// byte per character, so a cut never lands inside a well-formed one.
size_t NextCodePoint(std::string_view s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    size_t j = i + 1;
    while (j < i + length && j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
    return j;
}

// Byte offsets where each character ends; the last one is s.size().
std::vector<size_t> CharacterEnds(std::string_view s) {
    std::vector<size_t> ends;
    for (size_t i = 0; i < s.size(); i = NextCodePoint(s, i)) ends.push_back(NextCodePoint(s, i));
    return ends;
}

std::string PadTwo(int value) {
    std::string text = std::to_string(value);
    if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
    return text;
}

// Float to int dropping the fraction; out-of-range values saturate instead of being undefined.
int TruncateToInt(float s) {
    if (std::isnan(s)) return 0;
    if (s >= 2147483647.0f) return std::numeric_limits<int>::max();
    if (s <= -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(s);
}

// Seven significant digits, no trailing zeros, exponent form ("1E-05") for very small or large
// values: 0.5 prints as "0.5" and a finished download as "1".
std::string FormatFloat(float f) {
    if (std::isnan(f)) return "NaN";
    if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
    char text[32];
    std::snprintf(text, sizeof text, "%.7G", double(f));
    return text;
}

}  // namespace

engine::Vector3 EarthExtention::Conversion(engine::Vector2 lngLat) {
    float lng = ToRadians(lngLat.x);
    float lat = ToRadians(lngLat.y);
    return {Radius * Cos(lat) * Cos(lng), Radius * Sin(lat), Radius * Cos(lat) * Sin(lng)};
}

engine::Vector3 EarthExtention::ToExtendPos(engine::Vector3 v) {
    float m = v.magnitude();
    if (m > 0.00001f) return v / m * (m + Lift);
    return engine::Vector3::zero();
}

float EarthExtention::Remap(float x, float t1, float t2, float s1, float s2) {
    return (x - t1) * ((s2 - s1) / (t2 - t1)) + s1;
}

float EarthExtention::Remap(float x, float t1, float t2) {
    return Remap(x, t1, t2, 0.0f, 1.0f);
}

std::string EarthExtention::GetFormatTime(float s) {
    int secs = TruncateToInt(s);
    int hours = secs / 3600;
    int minutes = secs % 3600 / 60;
    int seconds = secs % 3600 % 60;
    if (secs < 3600) return PadTwo(minutes) + ":" + PadTwo(seconds);
    return PadTwo(hours) + ":" + PadTwo(minutes) + ":" + PadTwo(seconds);
}

std::string EarthExtention::ToOmitString(std::string_view s, int len) {
    std::vector<size_t> ends = CharacterEnds(s);
    if (len >= int(ends.size())) return std::string(s);
    // A negative length keeps nothing but the ellipsis.
    size_t cut = len > 0 ? ends[size_t(len) - 1] : 0;
    return std::string(s.substr(0, cut)) + "...";
}

std::string EarthExtention::To1String(const std::vector<std::string>& list) {
    return To1String(list, "\n");
}

std::string EarthExtention::To1String(const std::optional<std::vector<std::string>>& list) {
    return list ? To1String(*list) : std::string();
}

std::string EarthExtention::To1String(const std::vector<std::string>& list, std::string_view s) {
    std::string text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) text.append(s);
        text.append(list[i]);
    }
    return text;
}

std::string EarthExtention::To1String(const std::optional<std::vector<std::string>>& list, std::string_view s) {
    return list ? To1String(*list, s) : std::string();
}

void EarthExtention::SetText(engine::ITextLabel* txt, std::string abc, float preferredWidth) {
    if (!txt) return;
    txt->SetText(abc);
    if (txt->GetPreferredWidth() <= preferredWidth) return;
    std::vector<size_t> ends = CharacterEnds(abc);
    // The first try already drops two characters: the ellipsis is about as wide as two.
    size_t keep = ends.size() > 2 ? ends.size() - 2 : 0;
    while (true) {
        txt->SetText(abc.substr(0, keep > 0 ? ends[keep - 1] : 0) + "...");
        if (txt->GetPreferredWidth() <= preferredWidth || keep == 0) return;
        --keep;
    }
}

const Entities::CountryList* EarthExtention::GetCountryList(const Entities::Root& records, std::string_view s) {
    if (!records.content || records.content->empty()) return nullptr;
    const Entities::Content& first = records.content->front();
    if (!first.allCountryData) return nullptr;
    for (const Entities::AllCountryData& group : *first.allCountryData) {
        if (!group.countryList) continue;
        for (const Entities::CountryList& country : *group.countryList)
            if (country.modelUrl && *country.modelUrl == s) return &country;
    }
    return nullptr;
}

namespace {

struct KnowledgeSource {
    EarthExtention::KnowledgeRecords records;
};

}  // namespace

void EarthExtention::SetKnowledgeRecords(KnowledgeRecords source) {
    engine::Engine::Current().Service<KnowledgeSource>().records = std::move(source);
}

const Entities::CountryList* EarthExtention::GetCountryList(std::string_view s) {
    auto* source = engine::Engine::Current().FindService<KnowledgeSource>();
    const Entities::Root* records = source && source->records ? source->records() : nullptr;
    return records ? GetCountryList(*records, s) : nullptr;
}

void EarthExtention::PrintDownload(const engine::DownloadStatus& ds, std::string_view s) {
    engine::Log::Info(std::string(s) + ":总字节数：" + std::to_string(ds.totalBytes) + ",已下载：" +
                      std::to_string(ds.downloadedBytes) + "," + FormatFloat(ds.Percent()));
}
