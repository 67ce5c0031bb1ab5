#pragma once
// The key table of every record, shared by the decoder and the encoder. The key of a field is
// its member's own name (the FIELD macro stringifies it), so a key cannot drift from its field.
// Rows stand in declared order; the encoder writes them in this order.
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "app/content/Entities.h"

namespace Entities::Schema {

template <class R, class M>
struct Field {
    std::string_view key;
    M R::*member;
};

template <class R, class M>
constexpr Field<R, M> MakeField(std::string_view key, M R::*member) {
    return {key, member};
}

// One for every record below; `fields` is a tuple of Field.
template <class R>
struct Record;

template <class R>
concept IsRecord = requires { Record<R>::fields; };

template <class R>
inline constexpr std::size_t FieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(Record<R>::fields)>>;

#define GLOBE_CONTENT_FIELD(member) MakeField(#member, &R::member)

template <>
struct Record<AllData> {
    using R = AllData;
    static constexpr auto fields = std::make_tuple(
        GLOBE_CONTENT_FIELD(name), GLOBE_CONTENT_FIELD(explainId), GLOBE_CONTENT_FIELD(coverImg),
        GLOBE_CONTENT_FIELD(type), GLOBE_CONTENT_FIELD(earthShowImg), GLOBE_CONTENT_FIELD(isModel),
        GLOBE_CONTENT_FIELD(modelImgUrl), GLOBE_CONTENT_FIELD(modelUrl), GLOBE_CONTENT_FIELD(categoryName),
        GLOBE_CONTENT_FIELD(isSelected), GLOBE_CONTENT_FIELD(lat), GLOBE_CONTENT_FIELD(lng),
        GLOBE_CONTENT_FIELD(altitude), GLOBE_CONTENT_FIELD(audioUrl), GLOBE_CONTENT_FIELD(duration),
        GLOBE_CONTENT_FIELD(audioText), GLOBE_CONTENT_FIELD(nameEn), GLOBE_CONTENT_FIELD(nameAudio),
        GLOBE_CONTENT_FIELD(nameEnAudio), GLOBE_CONTENT_FIELD(subtitleUrl), GLOBE_CONTENT_FIELD(audioEnUrl),
        GLOBE_CONTENT_FIELD(durationEn), GLOBE_CONTENT_FIELD(audioTextEn), GLOBE_CONTENT_FIELD(subtitleEnUrl),
        GLOBE_CONTENT_FIELD(backgroundMusic), GLOBE_CONTENT_FIELD(isDynamicDiagram), GLOBE_CONTENT_FIELD(country),
        GLOBE_CONTENT_FIELD(city));
};

template <>
struct Record<CountryList> {
    using R = CountryList;
    static constexpr auto fields = std::make_tuple(
        GLOBE_CONTENT_FIELD(name), GLOBE_CONTENT_FIELD(explainId), GLOBE_CONTENT_FIELD(coverImg),
        GLOBE_CONTENT_FIELD(type), GLOBE_CONTENT_FIELD(earthShowImg), GLOBE_CONTENT_FIELD(isModel),
        GLOBE_CONTENT_FIELD(modelImgUrl), GLOBE_CONTENT_FIELD(modelUrl), GLOBE_CONTENT_FIELD(categoryName),
        GLOBE_CONTENT_FIELD(isSelected), GLOBE_CONTENT_FIELD(lat), GLOBE_CONTENT_FIELD(altitude),
        GLOBE_CONTENT_FIELD(lng), GLOBE_CONTENT_FIELD(audioUrl), GLOBE_CONTENT_FIELD(duration),
        GLOBE_CONTENT_FIELD(audioText), GLOBE_CONTENT_FIELD(nameEn), GLOBE_CONTENT_FIELD(nameAudio),
        GLOBE_CONTENT_FIELD(nameEnAudio), GLOBE_CONTENT_FIELD(subtitleUrl), GLOBE_CONTENT_FIELD(audioEnUrl),
        GLOBE_CONTENT_FIELD(durationEn), GLOBE_CONTENT_FIELD(audioTextEn), GLOBE_CONTENT_FIELD(subtitleEnUrl),
        GLOBE_CONTENT_FIELD(backgroundMusic), GLOBE_CONTENT_FIELD(isDynamicDiagram), GLOBE_CONTENT_FIELD(country),
        GLOBE_CONTENT_FIELD(city));
};

template <>
struct Record<AllCountryData> {
    using R = AllCountryData;
    static constexpr auto fields = std::make_tuple(GLOBE_CONTENT_FIELD(countryCategory), GLOBE_CONTENT_FIELD(countryList));
};

template <>
struct Record<Content> {
    using R = Content;
    static constexpr auto fields =
        std::make_tuple(GLOBE_CONTENT_FIELD(id), GLOBE_CONTENT_FIELD(categoryName), GLOBE_CONTENT_FIELD(icon),
                        GLOBE_CONTENT_FIELD(allCountryData), GLOBE_CONTENT_FIELD(allData));
};

template <>
struct Record<Root> {
    using R = Root;
    static constexpr auto fields = std::make_tuple(GLOBE_CONTENT_FIELD(state), GLOBE_CONTENT_FIELD(message),
                                                   GLOBE_CONTENT_FIELD(content), GLOBE_CONTENT_FIELD(success));
};

template <>
struct Record<Moon> {
    using R = Moon;
    static constexpr auto fields = std::make_tuple(
        GLOBE_CONTENT_FIELD(name), GLOBE_CONTENT_FIELD(explainId), GLOBE_CONTENT_FIELD(coverImg),
        GLOBE_CONTENT_FIELD(type), GLOBE_CONTENT_FIELD(earthShowImg), GLOBE_CONTENT_FIELD(isModel),
        GLOBE_CONTENT_FIELD(modelImgUrl), GLOBE_CONTENT_FIELD(modelUrl), GLOBE_CONTENT_FIELD(categoryName),
        GLOBE_CONTENT_FIELD(isSelected), GLOBE_CONTENT_FIELD(lat), GLOBE_CONTENT_FIELD(lng),
        GLOBE_CONTENT_FIELD(altitude), GLOBE_CONTENT_FIELD(audioUrl), GLOBE_CONTENT_FIELD(duration),
        GLOBE_CONTENT_FIELD(audioText), GLOBE_CONTENT_FIELD(nameEn), GLOBE_CONTENT_FIELD(nameAudio),
        GLOBE_CONTENT_FIELD(nameEnAudio), GLOBE_CONTENT_FIELD(subtitleUrl), GLOBE_CONTENT_FIELD(audioEnUrl),
        GLOBE_CONTENT_FIELD(durationEn), GLOBE_CONTENT_FIELD(audioTextEn), GLOBE_CONTENT_FIELD(subtitleEnUrl),
        GLOBE_CONTENT_FIELD(backgroundMusic), GLOBE_CONTENT_FIELD(isDynamicDiagram), GLOBE_CONTENT_FIELD(country));
};

template <>
struct Record<Line::AllData> {
    using R = Line::AllData;
    static constexpr auto fields =
        std::make_tuple(GLOBE_CONTENT_FIELD(id), GLOBE_CONTENT_FIELD(name), GLOBE_CONTENT_FIELD(earthShowImg),
                        GLOBE_CONTENT_FIELD(detailImg), GLOBE_CONTENT_FIELD(audioUrl), GLOBE_CONTENT_FIELD(duration),
                        GLOBE_CONTENT_FIELD(audioText));
};

template <>
struct Record<Line::Content> {
    using R = Line::Content;
    static constexpr auto fields = std::make_tuple(
        GLOBE_CONTENT_FIELD(id), GLOBE_CONTENT_FIELD(lineName), GLOBE_CONTENT_FIELD(state), GLOBE_CONTENT_FIELD(lineIcon),
        GLOBE_CONTENT_FIELD(detailImg), GLOBE_CONTENT_FIELD(audioUrl), GLOBE_CONTENT_FIELD(backgroundMusic),
        GLOBE_CONTENT_FIELD(duration), GLOBE_CONTENT_FIELD(intro), GLOBE_CONTENT_FIELD(audioText),
        GLOBE_CONTENT_FIELD(allData));
};

template <>
struct Record<Line::Root> {
    using R = Line::Root;
    static constexpr auto fields =
        std::make_tuple(GLOBE_CONTENT_FIELD(state), GLOBE_CONTENT_FIELD(message), GLOBE_CONTENT_FIELD(content));
};

template <>
struct Record<_3D::Content> {
    using R = _3D::Content;
    static constexpr auto fields = std::make_tuple(
        GLOBE_CONTENT_FIELD(name), GLOBE_CONTENT_FIELD(explainId), GLOBE_CONTENT_FIELD(coverImg),
        GLOBE_CONTENT_FIELD(type), GLOBE_CONTENT_FIELD(earthShowImg), GLOBE_CONTENT_FIELD(isModel),
        GLOBE_CONTENT_FIELD(modelImgUrl), GLOBE_CONTENT_FIELD(modelUrl), GLOBE_CONTENT_FIELD(categoryName),
        GLOBE_CONTENT_FIELD(isSelected), GLOBE_CONTENT_FIELD(lat), GLOBE_CONTENT_FIELD(lng),
        GLOBE_CONTENT_FIELD(altitude), GLOBE_CONTENT_FIELD(audioUrl), GLOBE_CONTENT_FIELD(duration),
        GLOBE_CONTENT_FIELD(audioText), GLOBE_CONTENT_FIELD(nameEn), GLOBE_CONTENT_FIELD(nameAudio),
        GLOBE_CONTENT_FIELD(nameEnAudio), GLOBE_CONTENT_FIELD(subtitleUrl), GLOBE_CONTENT_FIELD(audioEnUrl),
        GLOBE_CONTENT_FIELD(durationEn), GLOBE_CONTENT_FIELD(audioTextEn), GLOBE_CONTENT_FIELD(subtitleEnUrl),
        GLOBE_CONTENT_FIELD(backgroundMusic), GLOBE_CONTENT_FIELD(isDynamicDiagram), GLOBE_CONTENT_FIELD(country));
};

template <>
struct Record<_3D::Root> {
    using R = _3D::Root;
    static constexpr auto fields = std::make_tuple(GLOBE_CONTENT_FIELD(state), GLOBE_CONTENT_FIELD(message),
                                                   GLOBE_CONTENT_FIELD(content), GLOBE_CONTENT_FIELD(success));
};

#undef GLOBE_CONTENT_FIELD

// Calls fn(field) for every row, in declared order.
template <class R, class Fn>
constexpr void ForEachField(Fn&& fn) {
    std::apply([&](const auto&... field) { (fn(field), ...); }, Record<R>::fields);
}

}  // namespace Entities::Schema
