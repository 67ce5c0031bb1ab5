#pragma once
// Decoding of the content documents into their records.
//
// Two strictnesses. Converting accepts a JSON number where a record has text (the text is the
// number exactly as written in the document, so "39.90" keeps its trailing zero), a text that
// holds a decimal integer where it has an integer (surrounding spaces and a sign allowed), and
// the texts "true" / "false" in any letter case where it has a boolean. Exact accepts none of
// these: any such mismatch fails the whole document.
//
// Both fail the whole document on: text that is not JSON (trailing content after the top-level
// object included), a top-level value that is not an object, null for an integer or a boolean,
// an integer outside 32 bits or with a fraction or exponent, an array where an object is
// expected, anything but an array or null where a list is expected, and a null list element.
// Both leave a field at its default when its key is missing or its value is null (text and
// lists), and ignore keys the record does not have, though their values must still be JSON.
// A leading UTF-8 byte-order mark is skipped. When a key repeats, the last value wins.
//
// Nothing throws out of these functions; a failure comes back as an error text that names the
// field path, e.g. "content[2].allData[0].lat: expected text, found number".
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/content/Entities.h"

template <class T>
class DecodeResult {
public:
    static DecodeResult Success(T value) {
        DecodeResult result;
        result._value.emplace(std::move(value));
        return result;
    }
    static DecodeResult Failure(std::string error) {
        DecodeResult result;
        result._error = std::move(error);
        return result;
    }

    bool Ok() const { return _value.has_value(); }
    explicit operator bool() const { return Ok(); }

    // Only when Ok().
    const T& Value() const& { return *_value; }
    T& Value() & { return *_value; }
    T&& Value() && { return std::move(*_value); }
    const T* operator->() const { return &*_value; }
    const T& operator*() const& { return *_value; }

    // Empty when Ok().
    const std::string& Error() const { return _error; }

private:
    DecodeResult() = default;
    std::optional<T> _value;
    std::string _error;
};

enum class TypeMatching { Converting, Exact };

// T is any record of Entities.h; the top-level JSON value must be an object.
template <class T>
DecodeResult<T> Decode(std::string_view json, TypeMatching matching);

template <class T>
DecodeResult<T> DecodeConverting(std::string_view json) {
    return Decode<T>(json, TypeMatching::Converting);
}

template <class T>
DecodeResult<T> DecodeExact(std::string_view json) {
    return Decode<T>(json, TypeMatching::Exact);
}

#define GLOBE_CONTENT_DECODE(T) extern template DecodeResult<T> Decode<T>(std::string_view, TypeMatching);
GLOBE_CONTENT_DECODE(Entities::Root)
GLOBE_CONTENT_DECODE(Entities::Content)
GLOBE_CONTENT_DECODE(Entities::AllCountryData)
GLOBE_CONTENT_DECODE(Entities::CountryList)
GLOBE_CONTENT_DECODE(Entities::AllData)
GLOBE_CONTENT_DECODE(Entities::Moon)
GLOBE_CONTENT_DECODE(Entities::Line::Root)
GLOBE_CONTENT_DECODE(Entities::Line::Content)
GLOBE_CONTENT_DECODE(Entities::Line::AllData)
GLOBE_CONTENT_DECODE(Entities::_3D::Root)
GLOBE_CONTENT_DECODE(Entities::_3D::Content)
#undef GLOBE_CONTENT_DECODE

// One parser per document, each taking the whole document text; the asset loader's
// configuration parsers forward to these.
DecodeResult<Entities::_3D::Root> Get3DConfig(std::string_view s);  // converting
DecodeResult<Entities::Root> GetKNConfig(std::string_view s);       // converting
DecodeResult<Entities::Root> GetSCConfig(std::string_view s);       // exact
// Exact; the Moon's keys stand at the top level beside the envelope keys, which it ignores.
DecodeResult<Entities::Moon> GetMoonConfig(std::string_view s);
DecodeResult<Entities::Line::Root> GetLineConfig(std::string_view s);  // converting
