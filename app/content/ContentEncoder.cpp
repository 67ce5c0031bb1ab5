/*
 * Turns a record into JSON text in two steps: the ToJson overloads build an ordered tree, then
 * EncodeJson dumps it. A record walks its schema's fields and converts each member, recursing
 * through optionals and vectors down to text, integers and booleans.
 */
#include "app/content/ContentEncoder.h"

#include <nlohmann/json.hpp>

#include "app/content/EntitySchema.h"

namespace {

using Json = nlohmann::ordered_json;

Json ToJson(const std::string& value) {
    return value;
}
Json ToJson(int32_t value) {
    return value;
}
// Without this overload a bool would promote to int32_t and true would be written as 1.
Json ToJson(bool value) {
    return value;
}
// Declared ahead of the definitions because these templates call one another, and lookup by
// argument type would not search this unnamed namespace.
template <class T>
Json ToJson(const std::optional<T>& value);
template <class T>
Json ToJson(const std::vector<T>& values);
template <Entities::Schema::IsRecord R>
Json ToJson(const R& record);

template <class T>
Json ToJson(const std::optional<T>& value) {
    if (!value) return nullptr;
    return ToJson(*value);
}

template <class T>
Json ToJson(const std::vector<T>& values) {
    // Starts as an array, not the default null, so an empty list is written as [] and stays
    // distinct from an absent one.
    Json array = Json::array();
    for (const auto& value : values) array.push_back(ToJson(value));
    return array;
}

template <Entities::Schema::IsRecord R>
Json ToJson(const R& record) {
    Json object = Json::object();
    Entities::Schema::ForEachField<R>(
        [&](const auto& field) { object[std::string(field.key)] = ToJson(record.*(field.member)); });
    return object;
}

}  // namespace

template <class T>
std::string EncodeJson(const T& record, int indent) {
    // Invalid UTF-8 in a record is replaced rather than thrown on: tools get a document anyway.
    return ToJson(record).dump(indent, ' ', false, Json::error_handler_t::replace);
}

#define GLOBE_CONTENT_ENCODE(T) template std::string EncodeJson<T>(const T&, int);
GLOBE_CONTENT_ENCODE(Entities::Root)
GLOBE_CONTENT_ENCODE(Entities::Content)
GLOBE_CONTENT_ENCODE(Entities::AllCountryData)
GLOBE_CONTENT_ENCODE(Entities::CountryList)
GLOBE_CONTENT_ENCODE(Entities::AllData)
GLOBE_CONTENT_ENCODE(Entities::Moon)
GLOBE_CONTENT_ENCODE(Entities::Line::Root)
GLOBE_CONTENT_ENCODE(Entities::Line::Content)
GLOBE_CONTENT_ENCODE(Entities::Line::AllData)
GLOBE_CONTENT_ENCODE(Entities::_3D::Root)
GLOBE_CONTENT_ENCODE(Entities::_3D::Content)
#undef GLOBE_CONTENT_ENCODE
