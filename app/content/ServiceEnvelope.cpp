/*
 * Sorts a JSON reply into success, service error, missing state or unreadable by turning its
 * "state" into a 32-bit integer. The body first loses a leading byte order mark, then simdjson
 * parses it and the root's fields are scanned. A second reader takes two integer switches from
 * "content" and refuses the looser number forms that "state" may have. Failures come back as
 * results and error texts, and nothing is kept between calls.
 */
#include "app/content/ServiceEnvelope.h"

#include <simdjson.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

std::string_view SkipBom(std::string_view s) {
    // The casts matter where char is signed: 0xEF would otherwise read as a negative number and
    // never match.
    if (s.size() >= 3 && (unsigned char)s[0] == 0xEF && (unsigned char)s[1] == 0xBB && (unsigned char)s[2] == 0xBF)
        s.remove_prefix(3);
    return s;
}

// Empty text counts as blank because the loop never runs. The cast keeps bytes above 0x7F from
// reaching isspace as negative values, which is undefined.
bool IsBlank(std::string_view s) {
    for (char c : s)
        if (!std::isspace((unsigned char)c)) return false;
    return true;
}

const char* TypeName(simdjson::dom::element_type t) {
    using T = simdjson::dom::element_type;
    switch (t) {
        case T::ARRAY:
            return "an array";
        case T::OBJECT:
            return "an object";
        case T::STRING:
            return "a text";
        case T::BOOL:
            return "a boolean";
        case T::NULL_VALUE:
            return "null";
        // INT64, UINT64 and DOUBLE all land here.
        default:
            return "a number";
    }
}

// Both limits are exact as doubles, and NaN fails the comparisons, so a value that passes can be
// cast to int.
bool FitsInt32(double d) {
    return d >= double(INT32_MIN) && d <= double(INT32_MAX);
}

// "state" as the service means it: an integer, a text holding one, a boolean (1 or 0), or a
// number rounded half to even. False with `error` for anything else.
bool StateToInt(simdjson::dom::element v, int& out, std::string& error) {
    using T = simdjson::dom::element_type;
    // Leaving the switch by break means "out of range" and reaches the error at the end; cases
    // with another error set it and return. `out` is written only on success.
    switch (v.type()) {
        case T::INT64: {
            int64_t i = 0;
            if (v.get_int64().get(i)) break;
            if (i < INT32_MIN || i > INT32_MAX) break;
            out = int(i);
            return true;
        }
        // simdjson uses this type only for integers above the int64 maximum, so the value cannot
        // fit.
        case T::UINT64:
            break;
        case T::DOUBLE: {
            double raw = 0;
            if (v.get_double().get(raw)) break;
            // Rounding comes before the range check. In the default rounding mode 200.5 gives 200
            // and 201.5 gives 202.
            double d = std::nearbyint(raw);
            if (!FitsInt32(d)) break;
            out = int(d);
            return true;
        }
        case T::BOOL: {
            bool b = false;
            if (v.get_bool().get(b)) break;
            out = b ? 1 : 0;
            return true;
        }
        case T::STRING: {
            std::string_view s;
            if (v.get_string().get(s)) break;
            size_t a = 0, b = s.size();
            while (a < b && std::isspace((unsigned char)s[a])) ++a;
            while (b > a && std::isspace((unsigned char)s[b - 1])) --b;
            s = s.substr(a, b - a);
            bool negative = false;
            if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
                negative = s[0] == '-';
                s.remove_prefix(1);
            }
            // At most 11 digits, leading zeros included, so the sum below stays far inside int64.
            // Longer texts get this error instead of the range one.
            if (s.empty() || s.size() > 11) {
                error = "state is not an integer text";
                return false;
            }
            int64_t value = 0;
            for (char c : s) {
                if (c < '0' || c > '9') {
                    error = "state is not an integer text";
                    return false;
                }
                value = value * 10 + (c - '0');
            }
            if (negative) value = -value;
            // Checked after the sign is applied, so "-2147483648" is accepted and "2147483648" is
            // not.
            if (value < INT32_MIN || value > INT32_MAX) break;
            out = int(value);
            return true;
        }
        default:
            error = std::string("state is ") + TypeName(v.type()) + ", not an integer";
            return false;
    }
    error = "state is too large or too small for a 32-bit integer";
    return false;
}

}  // namespace

EnvelopeCheck CheckServiceEnvelope(std::string_view body) {
    // The outcome starts as ParseError, so the early returns below that set only `error` already
    // report the right outcome.
    EnvelopeCheck r;
    std::string_view text = SkipBom(body);
    // Must come before parsing: simdjson reports an error for empty input, which would turn a
    // missing state into a ParseError.
    if (IsBlank(text)) {
        r.outcome = EnvelopeCheck::Outcome::MissingState;
        return r;
    }
    // The parser owns the parsed document, so the elements below are valid only while it lives;
    // the result takes string copies.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (auto err = parser.parse(text.data(), text.size()).get(root)) {
        r.error = simdjson::error_message(err);
        return r;
    }
    if (root.is_null()) {
        r.outcome = EnvelopeCheck::Outcome::MissingState;
        return r;
    }
    if (!root.is_object()) {
        r.error = std::string("the reply is ") + TypeName(root.type()) + ", not a JSON object";
        return r;
    }
    // A key given twice counts with its last value, as the documents' decoders read it.
    simdjson::dom::element state, message;
    bool haveState = false, haveMessage = false;
    simdjson::dom::object fields;
    if (root.get_object().get(fields)) return r;
    for (auto field : fields) {
        if (field.key == "state") {
            state = field.value;
            haveState = true;
        } else if (field.key == "message") {
            message = field.value;
            haveMessage = true;
        }
    }
    if (!haveState || state.is_null()) {
        r.outcome = EnvelopeCheck::Outcome::MissingState;
        return r;
    }
    // On failure the outcome is still ParseError and r.state is still 0.
    if (!StateToInt(state, r.state, r.error)) return r;
    if (r.state == 200) {
        r.outcome = EnvelopeCheck::Outcome::Success;
        return r;
    }
    r.outcome = EnvelopeCheck::Outcome::ServiceError;
    // A "message" that is an empty text stays empty; only an absent or null one gets the fallback.
    // get_string returns an error code, so a non-text value falls through to minify.
    if (!haveMessage || message.is_null())
        r.message = "业务错误，state=" + std::to_string(r.state);
    else if (std::string_view m; !message.get_string().get(m))
        r.message = std::string(m);
    else
        r.message = simdjson::minify(message);
    return r;
}

bool ReadSoundSwitches(std::string_view body, int& isOpenAcoustics, int& isOpenBackgroundSound, std::string& error) {
    std::string_view text = SkipBom(body);
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (auto err = parser.parse(text.data(), text.size()).get(root)) {
        error = simdjson::error_message(err);
        return false;
    }
    simdjson::dom::element content;
    // The object test on the root comes first, so the key lookup runs only on an object.
    if (!root.is_object() || root["content"].get(content) || !content.is_object()) {
        error = "the reply has no \"content\" object";
        return false;
    }
    auto read = [&](const char* key, int& out) {
        simdjson::dom::element v;
        int64_t i = 0;
        if (content[key].get(v)) {
            error = std::string("\"content\" has no \"") + key + "\"";
            return false;
        }
        // Stricter than StateToInt: 1.0, true and "1" are all refused here.
        if (!v.is_int64() || v.get_int64().get(i) || i < INT32_MIN || i > INT32_MAX) {
            error = std::string("\"") + key + "\" is not a 32-bit integer";
            return false;
        }
        out = int(i);
        return true;
    };
    // Read into locals first, so the caller's two values change together or not at all.
    int a = 0, b = 0;
    if (!read("isOpenAcoustics", a) || !read("isOpenBackgroundSound", b)) return false;
    isOpenAcoustics = a;
    isOpenBackgroundSound = b;
    return true;
}

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx). "é" is C3 A9: C3
// counts, A9 does not, giving 1.
size_t CharacterCount(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
