#pragma once
// The key table of every record, shared by the decoder and the encoder, derived from the
// record's own field list in Entities.h. The key of a field is its member's own name (the row
// macro stringifies it), so a key cannot drift from its field. Rows stand in declared order;
// the encoder writes them in this order.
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
concept IsRecord = requires {
    Record<R>::fields;
};

template <class R>
inline constexpr std::size_t FieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(Record<R>::fields)>>;

// The rows of a field list, each written as ", MakeField(...)"; the leading 0 takes the first comma.
template <class... F>
constexpr auto Rows(int, F... fields) {
    return std::make_tuple(fields...);
}

#define GLOBE_CONTENT_ROW(type, member) , MakeField(#member, &R::member)
// The key table of a record, from the same field list that declares its members.
#define GLOBE_CONTENT_RECORD(Type, FIELDS)                                \
    template <>                                                           \
    struct Record<Type> {                                                 \
        using R = Type;                                                   \
        static constexpr auto fields = Rows(0 FIELDS(GLOBE_CONTENT_ROW)); \
    };

GLOBE_CONTENT_RECORD(AllData, GLOBE_ENTITIES_ALL_DATA)
GLOBE_CONTENT_RECORD(CountryList, GLOBE_ENTITIES_COUNTRY_LIST)
GLOBE_CONTENT_RECORD(AllCountryData, GLOBE_ENTITIES_ALL_COUNTRY_DATA)
GLOBE_CONTENT_RECORD(Content, GLOBE_ENTITIES_CONTENT)
GLOBE_CONTENT_RECORD(Root, GLOBE_ENTITIES_ROOT)
GLOBE_CONTENT_RECORD(Moon, GLOBE_ENTITIES_MOON)
GLOBE_CONTENT_RECORD(Line::AllData, GLOBE_ENTITIES_LINE_ALL_DATA)
GLOBE_CONTENT_RECORD(Line::Content, GLOBE_ENTITIES_LINE_CONTENT)
GLOBE_CONTENT_RECORD(Line::Root, GLOBE_ENTITIES_LINE_ROOT)
GLOBE_CONTENT_RECORD(_3D::Content, GLOBE_ENTITIES_3D_CONTENT)
GLOBE_CONTENT_RECORD(_3D::Root, GLOBE_ENTITIES_3D_ROOT)

#undef GLOBE_CONTENT_RECORD
#undef GLOBE_CONTENT_ROW

// Calls fn(field) for every row, in declared order.
template <class R, class Fn>
constexpr void ForEachField(Fn&& fn) {
    std::apply([&](const auto&... field) { (fn(field), ...); }, Record<R>::fields);
}

}  // namespace Entities::Schema
