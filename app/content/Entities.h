#pragma once
// The content records: what the five content documents decode into. Fields stand in the
// documents' declared order and carry the JSON key's exact spelling. Text and lists are
// optional because a missing key or a JSON null must stay distinguishable from an empty text
// or an empty list. Nobody changes a record after decoding.
//
// Each record is written once, as a list of (type, name) rows: the list declares the members
// (value-initialised: numbers 0, flags false, text and lists absent), and EntitySchema.h
// derives the decoders' and the encoder's key table from the same list, so a key can neither
// drift from its member nor be left out. A field is added to its record's list, never as a
// member of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Entities {

using Text = std::optional<std::string>;
using TextList = std::optional<std::vector<std::string>>;
template <class T>
using List = std::optional<std::vector<T>>;

#define GLOBE_ENTITY_MEMBER(type, name) type name{};

// A knowledge item or a scenic spot.
#define GLOBE_ENTITIES_ALL_DATA(X) \
    X(Text, name)                  \
    X(int32_t, explainId)          \
    X(Text, coverImg)              \
    X(int32_t, type)               \
    X(Text, earthShowImg)          \
    X(int32_t, isModel)            \
    X(Text, modelImgUrl)           \
    X(Text, modelUrl)              \
    X(Text, categoryName)          \
    X(int32_t, isSelected)         \
    X(Text, lat)                   \
    X(Text, lng)                   \
    X(int32_t, altitude)           \
    X(Text, audioUrl)              \
    X(int32_t, duration)           \
    X(TextList, audioText)         \
    X(Text, nameEn)                \
    X(Text, nameAudio)             \
    X(Text, nameEnAudio)           \
    X(Text, subtitleUrl)           \
    X(Text, audioEnUrl)            \
    X(int32_t, durationEn)         \
    X(Text, audioTextEn)           \
    X(Text, subtitleEnUrl)         \
    X(Text, backgroundMusic)       \
    X(int32_t, isDynamicDiagram)   \
    X(Text, country)               \
    X(Text, city)
struct AllData {
    GLOBE_ENTITIES_ALL_DATA(GLOBE_ENTITY_MEMBER)

    bool operator==(const AllData&) const = default;
};

// A country; `altitude` stands between `lat` and `lng` here.
#define GLOBE_ENTITIES_COUNTRY_LIST(X) \
    X(Text, name)                      \
    X(int32_t, explainId)              \
    X(Text, coverImg)                  \
    X(int32_t, type)                   \
    X(Text, earthShowImg)              \
    X(int32_t, isModel)                \
    X(Text, modelImgUrl)               \
    X(Text, modelUrl)                  \
    X(Text, categoryName)              \
    X(int32_t, isSelected)             \
    X(Text, lat)                       \
    X(int32_t, altitude)               \
    X(Text, lng)                       \
    X(Text, audioUrl)                  \
    X(int32_t, duration)               \
    X(TextList, audioText)             \
    X(Text, nameEn)                    \
    X(Text, nameAudio)                 \
    X(Text, nameEnAudio)               \
    X(Text, subtitleUrl)               \
    X(Text, audioEnUrl)                \
    X(int32_t, durationEn)             \
    X(Text, audioTextEn)               \
    X(Text, subtitleEnUrl)             \
    X(Text, backgroundMusic)           \
    X(int32_t, isDynamicDiagram)       \
    X(Text, country)                   \
    X(Text, city)
struct CountryList {
    GLOBE_ENTITIES_COUNTRY_LIST(GLOBE_ENTITY_MEMBER)

    bool operator==(const CountryList&) const = default;
};

// One group of countries in the country lists.
#define GLOBE_ENTITIES_ALL_COUNTRY_DATA(X) \
    X(Text, countryCategory)               \
    X(List<CountryList>, countryList)
struct AllCountryData {
    GLOBE_ENTITIES_ALL_COUNTRY_DATA(GLOBE_ENTITY_MEMBER)

    bool operator==(const AllCountryData&) const = default;
};

// One category of the knowledge or scenic-spot document.
#define GLOBE_ENTITIES_CONTENT(X)           \
    X(int32_t, id)                          \
    X(Text, categoryName)                   \
    X(Text, icon)                           \
    X(List<AllCountryData>, allCountryData) \
    X(List<AllData>, allData)
struct Content {
    GLOBE_ENTITIES_CONTENT(GLOBE_ENTITY_MEMBER)

    bool operator==(const Content&) const = default;
};

// Knowledge and scenic-spot documents.
#define GLOBE_ENTITIES_ROOT(X) \
    X(int32_t, state)          \
    X(Text, message)           \
    X(List<Content>, content)  \
    X(bool, success)
struct Root {
    GLOBE_ENTITIES_ROOT(GLOBE_ENTITY_MEMBER)

    bool operator==(const Root&) const = default;
};

// The Moon: read from the document's top-level object itself. `altitude` is text here.
#define GLOBE_ENTITIES_MOON(X)   \
    X(Text, name)                \
    X(int32_t, explainId)        \
    X(Text, coverImg)            \
    X(int32_t, type)             \
    X(Text, earthShowImg)        \
    X(int32_t, isModel)          \
    X(Text, modelImgUrl)         \
    X(Text, modelUrl)            \
    X(Text, categoryName)        \
    X(int32_t, isSelected)       \
    X(Text, lat)                 \
    X(Text, lng)                 \
    X(Text, altitude)            \
    X(Text, audioUrl)            \
    X(int32_t, duration)         \
    X(TextList, audioText)       \
    X(Text, nameEn)              \
    X(Text, nameAudio)           \
    X(Text, nameEnAudio)         \
    X(Text, subtitleUrl)         \
    X(Text, audioEnUrl)          \
    X(int32_t, durationEn)       \
    X(Text, audioTextEn)         \
    X(Text, subtitleEnUrl)       \
    X(Text, backgroundMusic)     \
    X(int32_t, isDynamicDiagram) \
    X(Text, country)
struct Moon {
    GLOBE_ENTITIES_MOON(GLOBE_ENTITY_MEMBER)

    bool operator==(const Moon&) const = default;
};

namespace Line {

// One stop of a route.
#define GLOBE_ENTITIES_LINE_ALL_DATA(X) \
    X(int32_t, id)                      \
    X(Text, name)                       \
    X(Text, earthShowImg)               \
    X(Text, detailImg)                  \
    X(Text, audioUrl)                   \
    X(int32_t, duration)                \
    X(TextList, audioText)
struct AllData {
    GLOBE_ENTITIES_LINE_ALL_DATA(GLOBE_ENTITY_MEMBER)

    bool operator==(const AllData&) const = default;
};

// One travel route; `state` 0 means announced only.
#define GLOBE_ENTITIES_LINE_CONTENT(X) \
    X(int32_t, id)                     \
    X(Text, lineName)                  \
    X(int32_t, state)                  \
    X(Text, lineIcon)                  \
    X(Text, detailImg)                 \
    X(Text, audioUrl)                  \
    X(Text, backgroundMusic)           \
    X(int32_t, duration)               \
    X(Text, intro)                     \
    X(TextList, audioText)             \
    X(List<AllData>, allData)
struct Content {
    GLOBE_ENTITIES_LINE_CONTENT(GLOBE_ENTITY_MEMBER)

    bool operator==(const Content&) const = default;
};

#define GLOBE_ENTITIES_LINE_ROOT(X) \
    X(int32_t, state)               \
    X(Text, message)                \
    X(List<Content>, content)
struct Root {
    GLOBE_ENTITIES_LINE_ROOT(GLOBE_ENTITY_MEMBER)

    bool operator==(const Root&) const = default;
};

}  // namespace Line

namespace _3D {

// One entry of the 3D list; `altitude` is text here.
#define GLOBE_ENTITIES_3D_CONTENT(X) \
    X(Text, name)                    \
    X(int32_t, explainId)            \
    X(Text, coverImg)                \
    X(int32_t, type)                 \
    X(Text, earthShowImg)            \
    X(int32_t, isModel)              \
    X(Text, modelImgUrl)             \
    X(Text, modelUrl)                \
    X(Text, categoryName)            \
    X(int32_t, isSelected)           \
    X(Text, lat)                     \
    X(Text, lng)                     \
    X(Text, altitude)                \
    X(Text, audioUrl)                \
    X(int32_t, duration)             \
    X(TextList, audioText)           \
    X(Text, nameEn)                  \
    X(Text, nameAudio)               \
    X(Text, nameEnAudio)             \
    X(Text, subtitleUrl)             \
    X(Text, audioEnUrl)              \
    X(int32_t, durationEn)           \
    X(Text, audioTextEn)             \
    X(Text, subtitleEnUrl)           \
    X(Text, backgroundMusic)         \
    X(int32_t, isDynamicDiagram)     \
    X(Text, country)
struct Content {
    GLOBE_ENTITIES_3D_CONTENT(GLOBE_ENTITY_MEMBER)

    bool operator==(const Content&) const = default;
};

#define GLOBE_ENTITIES_3D_ROOT(X) \
    X(int32_t, state)             \
    X(Text, message)              \
    X(List<Content>, content)     \
    X(bool, success)
struct Root {
    GLOBE_ENTITIES_3D_ROOT(GLOBE_ENTITY_MEMBER)

    bool operator==(const Root&) const = default;
};

}  // namespace _3D

}  // namespace Entities
