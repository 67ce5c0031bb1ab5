#pragma once
// The content records: what the five content documents decode into. Fields stand in the
// documents' declared order and carry the JSON key's exact spelling. Text and lists are
// optional because a missing key or a JSON null must stay distinguishable from an empty text
// or an empty list. Nobody changes a record after decoding.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Entities {

using Text = std::optional<std::string>;
using TextList = std::optional<std::vector<std::string>>;
template <class T>
using List = std::optional<std::vector<T>>;

// A knowledge item or a scenic spot.
struct AllData {
    Text name;
    int32_t explainId = 0;
    Text coverImg;
    int32_t type = 0;
    Text earthShowImg;
    int32_t isModel = 0;
    Text modelImgUrl;
    Text modelUrl;
    Text categoryName;
    int32_t isSelected = 0;
    Text lat;
    Text lng;
    int32_t altitude = 0;
    Text audioUrl;
    int32_t duration = 0;
    TextList audioText;
    Text nameEn;
    Text nameAudio;
    Text nameEnAudio;
    Text subtitleUrl;
    Text audioEnUrl;
    int32_t durationEn = 0;
    Text audioTextEn;
    Text subtitleEnUrl;
    Text backgroundMusic;
    int32_t isDynamicDiagram = 0;
    Text country;
    Text city;

    bool operator==(const AllData&) const = default;
};

// A country; `altitude` stands between `lat` and `lng` here.
struct CountryList {
    Text name;
    int32_t explainId = 0;
    Text coverImg;
    int32_t type = 0;
    Text earthShowImg;
    int32_t isModel = 0;
    Text modelImgUrl;
    Text modelUrl;
    Text categoryName;
    int32_t isSelected = 0;
    Text lat;
    int32_t altitude = 0;
    Text lng;
    Text audioUrl;
    int32_t duration = 0;
    TextList audioText;
    Text nameEn;
    Text nameAudio;
    Text nameEnAudio;
    Text subtitleUrl;
    Text audioEnUrl;
    int32_t durationEn = 0;
    Text audioTextEn;
    Text subtitleEnUrl;
    Text backgroundMusic;
    int32_t isDynamicDiagram = 0;
    Text country;
    Text city;

    bool operator==(const CountryList&) const = default;
};

// One group of countries in the country lists.
struct AllCountryData {
    Text countryCategory;
    List<CountryList> countryList;

    bool operator==(const AllCountryData&) const = default;
};

// One category of the knowledge or scenic-spot document.
struct Content {
    int32_t id = 0;
    Text categoryName;
    Text icon;
    List<AllCountryData> allCountryData;
    List<AllData> allData;

    bool operator==(const Content&) const = default;
};

// Knowledge and scenic-spot documents.
struct Root {
    int32_t state = 0;
    Text message;
    List<Content> content;
    bool success = false;

    bool operator==(const Root&) const = default;
};

// The Moon: read from the document's top-level object itself. `altitude` is text here.
struct Moon {
    Text name;
    int32_t explainId = 0;
    Text coverImg;
    int32_t type = 0;
    Text earthShowImg;
    int32_t isModel = 0;
    Text modelImgUrl;
    Text modelUrl;
    Text categoryName;
    int32_t isSelected = 0;
    Text lat;
    Text lng;
    Text altitude;
    Text audioUrl;
    int32_t duration = 0;
    TextList audioText;
    Text nameEn;
    Text nameAudio;
    Text nameEnAudio;
    Text subtitleUrl;
    Text audioEnUrl;
    int32_t durationEn = 0;
    Text audioTextEn;
    Text subtitleEnUrl;
    Text backgroundMusic;
    int32_t isDynamicDiagram = 0;
    Text country;

    bool operator==(const Moon&) const = default;
};

namespace Line {

// One stop of a route.
struct AllData {
    int32_t id = 0;
    Text name;
    Text earthShowImg;
    Text detailImg;
    Text audioUrl;
    int32_t duration = 0;
    TextList audioText;

    bool operator==(const AllData&) const = default;
};

// One travel route; `state` 0 means announced only.
struct Content {
    int32_t id = 0;
    Text lineName;
    int32_t state = 0;
    Text lineIcon;
    Text detailImg;
    Text audioUrl;
    Text backgroundMusic;
    int32_t duration = 0;
    Text intro;
    TextList audioText;
    List<AllData> allData;

    bool operator==(const Content&) const = default;
};

struct Root {
    int32_t state = 0;
    Text message;
    List<Content> content;

    bool operator==(const Root&) const = default;
};

}  // namespace Line

namespace _3D {

// One entry of the 3D list; `altitude` is text here.
struct Content {
    Text name;
    int32_t explainId = 0;
    Text coverImg;
    int32_t type = 0;
    Text earthShowImg;
    int32_t isModel = 0;
    Text modelImgUrl;
    Text modelUrl;
    Text categoryName;
    int32_t isSelected = 0;
    Text lat;
    Text lng;
    Text altitude;
    Text audioUrl;
    int32_t duration = 0;
    TextList audioText;
    Text nameEn;
    Text nameAudio;
    Text nameEnAudio;
    Text subtitleUrl;
    Text audioEnUrl;
    int32_t durationEn = 0;
    Text audioTextEn;
    Text subtitleEnUrl;
    Text backgroundMusic;
    int32_t isDynamicDiagram = 0;
    Text country;

    bool operator==(const Content&) const = default;
};

struct Root {
    int32_t state = 0;
    Text message;
    List<Content> content;
    bool success = false;

    bool operator==(const Root&) const = default;
};

}  // namespace _3D

}  // namespace Entities
