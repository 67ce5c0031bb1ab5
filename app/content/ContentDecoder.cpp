/*
 * Turns JSON text into the record structs of EntitySchema.h, with simdjson's on-demand parser.
 * Decode catches exceptions around DecodeDocument, which copies the input into a padded buffer
 * belonging to the thread and hands the top-level object to a Reader. The Reader walks the
 * document once, front to back, finds the member for a key in the record's field table and picks
 * the Read overload by that member's C++ type. A failing step returns false through all its
 * callers, leaving the path to the bad value in place for the message. The Get functions at the
 * end fix the strictness for one kind of document and log failures.
 */
#include "app/content/ContentDecoder.h"

#include <simdjson.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "app/content/EntitySchema.h"
#include "engine/core/Log.h"

namespace {

namespace od = simdjson::ondemand;
using simdjson::error_code;
using simdjson::ondemand::json_type;

// Ignored values are walked to prove they are JSON; records themselves nest only a few levels.
constexpr int kMaxIgnoredDepth = 64;
// Documents above this size do not keep their parser buffers for the next call.
constexpr size_t kKeptBufferBytes = 8u << 20;

const char* FoundName(json_type type) {
    switch (type) {
        case json_type::array:
            return "array";
        case json_type::object:
            return "object";
        case json_type::number:
            return "number";
        case json_type::string:
            return "text";
        case json_type::boolean:
            return "boolean";
        case json_type::null:
            return "null";
    }
    // Reached only by a value outside the cases above, so that the function still returns a name.
    return "value";
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Returns a view into the same storage, so the result lives no longer than the text passed in.
std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The JSON number grammar, checked on the token as written.
bool IsJsonNumber(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    if (i < n && s[i] == '-') ++i;
    if (i == n) return false;
    // A leading zero must stand alone: for "012" the scan stops at index 1, and the final test
    // rejects the rest.
    if (s[i] == '0') {
        ++i;
    } else if (IsDigit(s[i])) {
        while (i < n && IsDigit(s[i])) ++i;
    } else {
        return false;
    }
    if (i < n && s[i] == '.') {
        ++i;
        if (i == n || !IsDigit(s[i])) return false;
        while (i < n && IsDigit(s[i])) ++i;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (i == n || !IsDigit(s[i])) return false;
        while (i < n && IsDigit(s[i])) ++i;
    }
    // Anything left over makes the token invalid: "12abc" stops at index 2 of 5.
    return i == n;
}

// Two kinds of failure, so that the message can tell a wrong form from a number that is too big.
enum class IntParse { Ok, NotInteger, OutOfRange };

// An optional sign and decimal digits, nothing else.
IntParse ParseInt32(std::string_view s, int32_t& out) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    // Catches the empty text as well as a lone sign.
    if (s.empty()) return IntParse::NotInteger;
    int64_t value = 0;
    // 2147483648, one more than the largest int32_t, because the digits are gathered without their
    // sign and the smallest value, -2147483648, needs that magnitude.
    constexpr int64_t limit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    bool overflow = false;
    for (char c : s) {
        if (!IsDigit(c)) return IntParse::NotInteger;
        // After an overflow the digits are still checked but no longer added. So "99999999999x" is
        // reported as NotInteger, not OutOfRange, and value stays far below the int64_t limit
        // however long the text is.
        if (!overflow) {
            value = value * 10 + (c - '0');
            overflow = value > limit;
        }
    }
    if (overflow) return IntParse::OutOfRange;
    if (negative) value = -value;
    // Settles the one magnitude the loop lets through for both signs: "-2147483648" passes,
    // "2147483648" does not.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return IntParse::OutOfRange;
    }
    // Written on success alone; a failed parse leaves the caller's value as it was.
    out = int32_t(value);
    return IntParse::Ok;
}

// Lowers the ASCII letters of the first argument only, so the second must be given in lower case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// Keeps error messages short when the document holds a huge token; the limit counts bytes, not
// characters.
std::string Shortened(std::string_view s) {
    constexpr size_t kMax = 40;
    if (s.size() <= kMax) return std::string(s);
    return std::string(s.substr(0, kMax)) + "...";
}

// Decoding state: the strictness, the path to the value being read, and the first error.
class Reader {
public:
    explicit Reader(TypeMatching matching) : _matching(matching) {}

    bool Converting() const { return _matching == TypeMatching::Converting; }

    // The key is held as a view, not copied, so its characters must outlive the entry. An index of
    // -1 marks the part as a key.
    void PushKey(std::string_view key) { _path.push_back({key, -1}); }
    void PushIndex(size_t index) { _path.push_back({{}, int64_t(index)}); }
    void Pop() { _path.pop_back(); }

    // Returns false so that callers can report and leave in one statement. It must run while the
    // path still leads to the bad value, which is why the readers pop only after success. The
    // parts "list", 3 and "name" give "list[3].name: " before the message; at the top level the
    // path is empty and the message stands alone.
    bool Fail(std::string_view what) {
        std::string path;
        for (const auto& part : _path) {
            if (part.index >= 0) {
                path += '[';
                path += std::to_string(part.index);
                path += ']';
            } else {
                if (!path.empty()) path += '.';
                path += part.key;
            }
        }
        _error = path.empty() ? std::string(what) : path + ": " + std::string(what);
        return false;
    }
    bool Invalid(error_code code) {
        return Fail(std::string("not valid JSON (") + simdjson::error_message(code) + ")");
    }
    bool Mismatch(const char* expected, json_type found) {
        return Fail(std::string("expected ") + expected + ", found " + FoundName(found));
    }

    // Moves the text out, so it can be taken once.
    std::string TakeError() { return std::move(_error); }

    // The number token as written in the document, checked against the JSON grammar.
    bool NumberToken(od::value& value, std::string_view& token) {
        // simdjson's raw token runs on to the start of the next one, so "12 ," yields "12 " and
        // the trailing blanks must go before the grammar check.
        token = TrimSpaces(value.raw_json_token());
        // type() judges by the first character alone, so something like 1x2 arrives here as a
        // number and has to be refused.
        if (!IsJsonNumber(token)) return Fail("not valid JSON (malformed number " + Shortened(token) + ")");
        return true;
    }

    bool Read(od::value& value, Entities::Text& out) {
        json_type type;
        if (auto error = value.type().get(type)) return Invalid(error);
        switch (type) {
            case json_type::string: {
                std::string_view s;
                if (auto error = value.get_string().get(s)) return Invalid(error);
                out.emplace(s);
                return true;
            }
            case json_type::null:
                return ReadNull(value, out);
            case json_type::number: {
                if (!Converting()) return Mismatch("text", type);
                std::string_view token;
                if (!NumberToken(value, token)) return false;
                // Keeps the number's spelling: 1.50 becomes the text "1.50", with no rounding or
                // reformatting.
                out.emplace(token);
                return true;
            }
            default:
                return Mismatch("text", type);
        }
    }

    bool Read(od::value& value, int32_t& out) {
        json_type type;
        if (auto error = value.type().get(type)) return Invalid(error);
        if (type == json_type::number) {
            std::string_view token;
            if (!NumberToken(value, token)) return false;
            // The token may be a valid JSON number and still not an integer here: 5.0 and 1e3 both
            // give NotInteger, since ParseInt32 takes digits only.
            switch (ParseInt32(token, out)) {
                case IntParse::Ok:
                    return true;
                case IntParse::NotInteger:
                    return Fail("expected integer, found number " + Shortened(token));
                case IntParse::OutOfRange:
                    return Fail("integer out of 32-bit range: " + Shortened(token));
            }
        }
        if (type == json_type::string && Converting()) {
            std::string_view s;
            if (auto error = value.get_string().get(s)) return Invalid(error);
            // Quoted integers are a little freer than bare ones: " +12 " gives 12, while a bare
            // +12 is not valid JSON.
            switch (ParseInt32(TrimSpaces(s), out)) {
                case IntParse::Ok:
                    return true;
                case IntParse::NotInteger:
                    return Fail("expected integer, found text \"" + Shortened(s) + "\"");
                case IntParse::OutOfRange:
                    return Fail("integer out of 32-bit range: \"" + Shortened(s) + "\"");
            }
        }
        // Null ends here too, because a plain int32_t has no empty state to hold it.
        return Mismatch("integer", type);
    }

    bool Read(od::value& value, bool& out) {
        json_type type;
        if (auto error = value.type().get(type)) return Invalid(error);
        if (type == json_type::boolean) return ReadBoolean(value, out);
        if (type == json_type::string && Converting()) {
            std::string_view s;
            if (auto error = value.get_string().get(s)) return Invalid(error);
            // Blanks and letter case are forgiven, so " TRUE" is true, but "1" and "yes" are
            // errors.
            s = TrimSpaces(s);
            if (EqualsIgnoreCase(s, "true")) {
                out = true;
                return true;
            }
            if (EqualsIgnoreCase(s, "false")) {
                out = false;
                return true;
            }
            return Fail("expected boolean, found text \"" + Shortened(s) + "\"");
        }
        return Mismatch("boolean", type);
    }

    // Null and the empty list stay distinct: null resets the optional, while [] leaves it holding
    // an empty vector.
    template <class T>
    bool Read(od::value& value, std::optional<std::vector<T>>& out) {
        json_type type;
        if (auto error = value.type().get(type)) return Invalid(error);
        if (type == json_type::null) return ReadNull(value, out);
        if (type != json_type::array) return Mismatch("list", type);
        od::array array;
        if (auto error = value.get_array().get(array)) return Invalid(error);
        // Replaces any list already there, so when a key occurs twice the later list wins instead
        // of being appended.
        auto& items = out.emplace();
        size_t index = 0;
        for (auto element : array) {
            od::value item;
            if (auto error = element.get(item)) return Invalid(error);
            // Pushed before the element is read, so that an error inside it carries its position;
            // the matching Pop is skipped on failure to keep that path.
            PushIndex(index++);
            items.emplace_back();
            if (!ReadElement(item, items.back())) return false;
            Pop();
        }
        return true;
    }

    template <Entities::Schema::IsRecord R>
    bool Read(od::value& value, R& out) {
        json_type type;
        if (auto error = value.type().get(type)) return Invalid(error);
        if (type != json_type::object) return Mismatch("object", type);
        od::object object;
        if (auto error = value.get_object().get(object)) return Invalid(error);
        return ReadFields(object, out);
    }

    template <Entities::Schema::IsRecord R>
    bool ReadFields(od::object& object, R& out) {
        using namespace Entities::Schema;
        // Fields are found by position: the index of a key in this table must be the index of its
        // entry in Record<R>::fields, because ReadField uses the same number there. The table is
        // built at compile time, once per record type.
        constexpr size_t count = FieldCount<R>;
        static constexpr std::array<std::string_view, count> keys = [] {
            std::array<std::string_view, count> k{};
            size_t i = 0;
            ForEachField<R>([&](const auto& field) { k[i++] = field.key; });
            return k;
        }();

        // Documents usually list keys in declared order, so the search starts after the last hit.
        size_t next = 0;
        for (auto entry : object) {
            od::field field;
            if (auto error = std::move(entry).get(field)) return Invalid(error);
            std::string_view key;
            if (auto error = field.unescaped_key().get(key)) return Invalid(error);
            od::value value = field.value();

            // count is one past the last valid index and stands for "no such field".
            size_t found = count;
            for (size_t n = 0; n < count; ++n) {
                // Wraps round the table so that each key is tried once: with 5 fields and next at
                // 3 the order is 3, 4, 0, 1, 2. After a hit on the last field next equals count,
                // and the search starts at 0 again.
                size_t i = next + n < count ? next + n : next + n - count;
                if (keys[i] == key) {
                    found = i;
                    break;
                }
            }
            // Unknown keys are accepted, but their values are still walked. next is left alone, so
            // an extra key between two declared ones does not disturb the search.
            if (found == count) {
                PushKey(key);
                if (!Skip(value, 0)) return false;
                Pop();
                continue;
            }
            next = found + 1;
            PushKey(keys[found]);
            // A key that occurs twice is simply read again into the same member. A declared key
            // that is absent goes unnoticed, and the member keeps its initial value.
            bool ok = ReadField<R>(value, out, found, std::make_index_sequence<count>{});
            if (!ok) return false;
            Pop();
        }
        return true;
    }

private:
    // Turns the run-time index into a compile-time one, which std::get needs, by trying the
    // positions in turn until one matches.
    template <class R, size_t... I>
    bool ReadField(od::value& value, R& out, size_t index, std::index_sequence<I...>) {
        const auto& fields = Entities::Schema::Record<R>::fields;
        bool ok = false;
        auto readIf = [&](auto i) {
            if (index != i) return false;
            ok = Read(value, out.*(std::get<i>(fields).member));
            // True means "this was the field" and ends the fold; whether the read succeeded
            // travels separately in ok.
            return true;
        };
        (readIf(std::integral_constant<size_t, I>{}) || ...);
        return ok;
    }

    template <class T>
    bool ReadNull(od::value& value, T& out) {
        bool isNull = false;
        if (auto error = value.is_null().get(isNull)) return Invalid(error);
        // The type was guessed from the first letter, so a misspelt literal such as nul can get
        // this far.
        if (!isNull) return Fail("not valid JSON (malformed literal)");
        out.reset();
        return true;
    }

    bool ReadBoolean(od::value& value, bool& out) {
        // The caller has already seen a boolean type, so a failure here means a misspelt literal
        // such as trux, and the message says that instead of simdjson's own text.
        if (value.get_bool().get(out) != simdjson::SUCCESS) return Fail("not valid JSON (malformed literal)");
        return true;
    }

    // List elements: a null element has no place in a list of records or of texts.
    bool ReadElement(od::value& value, std::string& out) {
        json_type type;
        if (auto error = value.type().get(type)) return Invalid(error);
        if (type == json_type::string) {
            std::string_view s;
            if (auto error = value.get_string().get(s)) return Invalid(error);
            out.assign(s);
            return true;
        }
        if (type == json_type::number && Converting()) {
            std::string_view token;
            if (!NumberToken(value, token)) return false;
            out.assign(token);
            return true;
        }
        // Null arrives here in both modes, unlike in a Text field, where it clears the value.
        return Mismatch("text", type);
    }

    template <Entities::Schema::IsRecord R>
    bool ReadElement(od::value& value, R& out) {
        return Read(value, out);
    }

    // Walks a value no record reads, so that a malformed document fails wherever the fault is.
    bool Skip(od::value& value, int depth) {
        // Bounds the recursion on hostile nesting. The ignored value itself has depth 0, so a
        // number inside 64 arrays is accepted and one inside 65 is refused.
        if (depth > kMaxIgnoredDepth) return Fail("nesting too deep");
        json_type type;
        if (auto error = value.type().get(type)) return Invalid(error);
        switch (type) {
            case json_type::object: {
                od::object object;
                if (auto error = value.get_object().get(object)) return Invalid(error);
                for (auto entry : object) {
                    od::field field;
                    if (auto error = std::move(entry).get(field)) return Invalid(error);
                    std::string_view key;
                    if (auto error = field.unescaped_key().get(key)) return Invalid(error);
                    od::value child = field.value();
                    PushKey(key);
                    if (!Skip(child, depth + 1)) return false;
                    Pop();
                }
                return true;
            }
            case json_type::array: {
                od::array array;
                if (auto error = value.get_array().get(array)) return Invalid(error);
                size_t index = 0;
                for (auto element : array) {
                    od::value child;
                    if (auto error = element.get(child)) return Invalid(error);
                    PushIndex(index++);
                    if (!Skip(child, depth + 1)) return false;
                    Pop();
                }
                return true;
            }
            case json_type::string: {
                std::string_view s;
                // The text is not used; unescaping it is what brings a bad escape sequence to
                // light.
                if (auto error = value.get_string().get(s)) return Invalid(error);
                return true;
            }
            case json_type::number: {
                std::string_view token;
                return NumberToken(value, token);
            }
            case json_type::boolean: {
                bool b = false;
                return ReadBoolean(value, b);
            }
            case json_type::null: {
                // ReadNull needs something with reset(); the type inside does not matter.
                std::optional<int> unused;
                return ReadNull(value, unused);
            }
        }
        return Fail("not valid JSON");
    }

    // One step of the path: a key with index -1, or a list position of 0 or more with an empty
    // key.
    struct PathPart {
        std::string_view key;
        int64_t index;
    };

    TypeMatching _matching;
    std::vector<PathPart> _path;
    std::string _error;
};

// One parser and one padded copy of the input per thread, kept between calls so that decoding
// a document allocates only for the records themselves.
struct ParserCache {
    od::parser parser;
    std::vector<char> buffer;
};

// One cache per thread needs no lock, but it serves one document at a time: starting a second
// decode on the same thread before the first has finished would overwrite the text being read.
ParserCache& Cache() {
    static thread_local ParserCache cache;
    return cache;
}

template <class T>
DecodeResult<T> DecodeDocument(std::string_view json, TypeMatching matching) {
    // A UTF-8 byte order mark is not part of the JSON grammar, so it is dropped before parsing.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (json.substr(0, bom.size()) == bom) json.remove_prefix(bom.size());

    ParserCache& cache = Cache();
    // simdjson reads in blocks and may look past the end of the text, so it requires this many
    // readable bytes after it.
    cache.buffer.resize(json.size() + simdjson::SIMDJSON_PADDING);
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!json.empty()) std::memcpy(cache.buffer.data(), json.data(), json.size());
    // The buffer is reused, so bytes of an earlier, longer document could otherwise follow
    // directly after this one.
    std::memset(cache.buffer.data() + json.size(), 0, simdjson::SIMDJSON_PADDING);

    Reader reader(matching);
    T record{};
    // The lambda gives all the early returns one exit, and ends the life of the document, which
    // borrows the parser, before the code below may replace that parser.
    bool ok = [&] {
        od::document document;
        simdjson::padded_string_view padded(cache.buffer.data(), json.size(), cache.buffer.size());
        if (auto error = cache.parser.iterate(padded).get(document)) return reader.Invalid(error);
        json_type type;
        if (auto error = document.type().get(type)) return reader.Invalid(error);
        if (type != json_type::object) return reader.Mismatch("object", type);
        od::object object;
        if (auto error = document.get_object().get(object)) return reader.Invalid(error);
        if (!reader.ReadFields(object, record)) return false;
        // Once the object is read, the position must be past the end of the input. A location that
        // can still be read means more text follows, as in "{} {}".
        if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
            return reader.Fail("not valid JSON (content after the top-level object)");
        return true;
    }();

    if (json.size() > kKeptBufferBytes) {
        cache.parser = od::parser{};
        cache.buffer = {};
    }
    // The message was built as a string of its own when the error occurred, so it does not depend
    // on the buffer. The path's views may, so nothing but TakeError should be called on the reader
    // by now.
    if (!ok) return DecodeResult<T>::Failure(reader.TakeError());
    return DecodeResult<T>::Success(std::move(record));
}

// The first argument is just a label for the log; the failure is logged and still returned to the
// caller.
template <class T>
DecodeResult<T> DecodeLogged(std::string_view document, std::string_view json, TypeMatching matching) {
    auto result = Decode<T>(json, matching);
    if (!result) engine::Log::Trace(std::string(document) + " decode failed: " + engine::Log::Outside(result.Error()));
    return result;
}

}  // namespace

template <class T>
DecodeResult<T> Decode(std::string_view json, TypeMatching matching) {
    // The Reader works with error codes, but strings and vectors can still throw while growing.
    // Such exceptions become ordinary failures, so callers have one result to check.
    try {
        return DecodeDocument<T>(json, matching);
    } catch (const std::bad_alloc&) {
        return DecodeResult<T>::Failure("out of memory");
    } catch (const std::exception& e) {
        return DecodeResult<T>::Failure(std::string("decoding failed: ") + e.what());
    }
}

// The body of Decode is in this .cpp, so other sources can link only against the types listed
// here. A new top-level record type needs its own line.
#define GLOBE_CONTENT_DECODE(T) template DecodeResult<T> Decode<T>(std::string_view, TypeMatching);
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

DecodeResult<Entities::_3D::Root> Get3DConfig(std::string_view s) {
    return DecodeLogged<Entities::_3D::Root>("get3DList", s, TypeMatching::Converting);
}

// Converting lets 7 fill a text field as "7" and "7" fill an integer field as 7.
DecodeResult<Entities::Root> GetKNConfig(std::string_view s) {
    return DecodeLogged<Entities::Root>("getExploreContent_KN", s, TypeMatching::Converting);
}

// Exact makes a quoted integer or a number in a text field fail the whole document, so a change of
// mode alters which files load.
DecodeResult<Entities::Root> GetSCConfig(std::string_view s) {
    return DecodeLogged<Entities::Root>("getExploreContent_SC", s, TypeMatching::Exact);
}

DecodeResult<Entities::Moon> GetMoonConfig(std::string_view s) {
    return DecodeLogged<Entities::Moon>("getExploreContent_MOON", s, TypeMatching::Exact);
}

DecodeResult<Entities::Line::Root> GetLineConfig(std::string_view s) {
    return DecodeLogged<Entities::Line::Root>("getExploreContent_Line", s, TypeMatching::Converting);
}
