/*
 * Reads JSON text into a tree of Json values and gives code simple ways to build and query such
 * trees. Parse hands the text to a JsonParser, a recursive-descent reader with one forward-moving
 * offset that its methods share. Value looks at the first character and picks the reader for that
 * kind; the list and object readers call Value again for their contents. Every reader returns
 * false on failure, and callers pass that straight up, so the first error recorded is the one
 * reported.
 */
#include "engine/json/Json.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "engine/json/JsonUtf8.h"

namespace engine {

Json Json::MakeBool(bool b) {
    Json j;
    j._type = Type::Bool;
    j._bool = b;
    return j;
}
Json Json::MakeNumber(double d) {
    Json j;
    j._type = Type::Number;
    j._number = d;
    return j;
}
// Keeps the number twice: the exact 64-bit value for AsInteger and the nearest double for
// AsNumber. Above 2^53 the two can differ, as 9007199254740993 has no exact double.
Json Json::MakeInteger(std::int64_t i) {
    Json j;
    j._type = Type::Number;
    j._number = double(i);
    j._isInteger = true;
    j._integer = i;
    return j;
}
Json Json::MakeString(std::string s) {
    Json j;
    j._type = Type::String;
    j._string = std::move(s);
    return j;
}
Json Json::MakeArray() {
    Json j;
    j._type = Type::Array;
    return j;
}
Json Json::MakeObject() {
    Json j;
    j._type = Type::Object;
    return j;
}

// These words end up in error messages such as the one ReadFloats builds, so they are worded for
// the person editing the file: a string is called "text".
const char* Json::TypeName() const {
    switch (_type) {
        case Type::Null:
            return "null";
        case Type::Bool:
            return "boolean";
        case Type::Number:
            return "number";
        case Type::String:
            return "text";
        case Type::Array:
            return "array";
        case Type::Object:
            return "object";
    }
    return "?";
}

// Linear search in file order, so the first of several equal keys wins. A parsed value that is not
// an object has no members and gives null, which lets callers look up a key before checking the
// type. The pointer goes into the member vector, so a later Set on the same object can invalidate
// it.
const Json* Json::Get(std::string_view key) const {
    for (auto& [k, v] : _members)
        if (k == key) return &v;
    return nullptr;
}

// The length is checked before anything is written, so a list of the wrong size leaves `out`
// untouched. A wrong item is found only on the way: with [1, "a", 3], out[0] is already 1 when the
// error about item 1 (counted from 0) is returned.
bool ReadFloats(const Json& v, float* out, int count, std::string& error) {
    if (!v.IsArray() || int(v.Items().size()) != count) {
        error = "expected a list of " + std::to_string(count) + " numbers, found " +
                (v.IsArray() ? "a list of " + std::to_string(v.Items().size()) : std::string(v.TypeName()));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!v.Items()[size_t(i)].IsNumber()) {
            error = "item " + std::to_string(i) + " is not a number";
            return false;
        }
        out[i] = float(v.Items()[size_t(i)].AsNumber());
    }
    return true;
}

// Holds the state of one parse: the text, the offset _p, the line count and the first error. The
// text is only viewed, so it must outlive the parser; the finished tree owns copies of its strings
// and does not need it.
class JsonParser {
public:
    JsonParser(std::string_view t, JsonSyntax syntax) : _t(t), _syntax(syntax) {}

    // Reads one value and then insists that only space or permitted comments follow, so "1 2" is
    // an error and not the number 1. A tree left half built by a failure is dropped here and never
    // reaches the caller.
    std::optional<Json> Document(std::string& error) {
        Json v;
        bool ok = Value(v, 0) && SkipSpace();
        if (ok && _p != _t.size()) ok = Fail("text after the end of the document");
        if (!ok) {
            error = _error;
            return std::nullopt;
        }
        return v;
    }

private:
    // Records the message with the position of _p and returns false, so that a reader can fail
    // with a single return. Callers therefore move _p to the place worth showing before they call
    // it. A later call does not replace the first message. Lines and columns start at 1, and
    // columns count bytes: a two-byte character moves the column on by 2.
    bool Fail(const std::string& what) {
        if (_error.empty()) {
            int line = 1, col = 1;
            // Counting from the start is fine here, as it happens once per parse at most.
            for (size_t i = 0; i < _p && i < _t.size(); ++i) {
                if (_t[i] == '\n') {
                    ++line;
                    col = 1;
                } else {
                    ++col;
                }
            }
            _error = "line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + what;
        }
        return false;
    }

    // Counted on from the previous call: the parser only moves forward, and counting from the
    // start for every value made a scene file quadratic.
    int Line() {
        // Stepping back behind the counted part would leave newlines counted too often, so the
        // count starts afresh.
        if (_p < _lineAt) {
            _lineAt = 0;
            _line = 1;
        }
        for (const size_t end = std::min(_p, _t.size()); _lineAt < end; ++_lineAt)
            if (_t[_lineAt] == '\n') ++_line;
        return _line;
    }

    bool AtEnd() const { return _p >= _t.size(); }
    bool Next(char c) const { return _p + 1 < _t.size() && _t[_p + 1] == c; }

    // Fails only on a block comment left open: the file was cut off, and what follows the
    // opening must not be read as if it were the end of the document.
    bool SkipSpace() {
        while (!AtEnd()) {
            char c = _t[_p];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++_p;
            } else if (_syntax.comments && c == '/' && Next('/')) {
                while (!AtEnd() && _t[_p] != '\n') ++_p;
            } else if (_syntax.comments && c == '/' && Next('*')) {
                size_t end = _t.find("*/", _p + 2);
                if (end == std::string_view::npos) return Fail("comment not closed");
                _p = end + 2;
            } else {
                break;
            }
        }
        return true;
    }

    // Printable ASCII is shown as itself and anything else as its byte value, such as "byte 0xC3",
    // so that an error message never contains a control character or a piece of a UTF-8 sequence.
    static std::string Shown(char c) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) return std::string("character '") + c + "'";
        char buf[16];
        std::snprintf(buf, sizeof buf, "byte 0x%02X", unsigned(u));
        return buf;
    }

    // Compares only the length of the word and moves on only if it matches. In "nullx" it takes
    // "null"; the "x" is then refused by whichever caller expects a comma, a bracket or the end.
    bool Keyword(std::string_view word) {
        if (_t.compare(_p, word.size(), word) != 0) return false;
        _p += word.size();
        return true;
    }

    // Expects a freshly made `out`, since the readers set only what differs from a default Json.
    // `depth` is the number of lists and objects already open around this value.
    bool Value(Json& out, int depth) {
        if (!SkipSpace()) return false;
        if (AtEnd()) return Fail("unexpected end of the document");
        // Taken after the space is skipped, so that it is the line of the value itself and not of
        // the comma or colon before it.
        out._line = Line();
        char c = _t[_p];
        if (c == '{' || c == '[') {
            // The outermost list has depth 0, so 200 levels are accepted and the 201st is refused.
            // This bounds the recursion, and with it the stack a document can use.
            if (depth >= Json::MaxDepth) return Fail("nesting deeper than " + std::to_string(Json::MaxDepth));
            return c == '{' ? ObjectValue(out, depth + 1) : ArrayValue(out, depth + 1);
        }
        if (c == '"') {
            out._type = Json::Type::String;
            return StringValue(out._string);
        }
        if (Keyword("true")) {
            out._type = Json::Type::Bool;
            out._bool = true;
            return true;
        }
        // The flag is already false in a fresh Json, just as the type is already Null for the
        // keyword below.
        if (Keyword("false")) {
            out._type = Json::Type::Bool;
            return true;
        }
        if (Keyword("null")) return true;
        if (c == '-' || (c >= '0' && c <= '9')) return NumberValue(out);
        return Fail("unexpected " + Shown(c));
    }

    bool Digit() const { return !AtEnd() && _t[_p] >= '0' && _t[_p] <= '9'; }

    // The JSON grammar exactly: no leading zeros, no bare '.', no '+' sign, no hex. Parsed with
    // from_chars so that the process's locale never changes what a number means.
    bool NumberValue(Json& out) {
        const size_t start = _p;
        // Takes in the rest of the number-like text for the message, so that "0x10" is shown whole
        // and not as "0", then puts _p back to the start so that the reported column is where the
        // number begins.
        auto bad = [&] {
            size_t end = _p;
            while (end < _t.size() && (std::isalnum(static_cast<unsigned char>(_t[end])) || _t[end] == '.' ||
                                       _t[end] == '+' || _t[end] == '-'))
                ++end;
            std::string shown(_t.substr(start, end - start));
            _p = start;
            return Fail("bad number '" + shown + "'");
        };
        if (_t[_p] == '-') ++_p;
        if (!Digit()) return bad();
        if (_t[_p] == '0') {
            ++_p;
            // A zero may only stand alone before a point or exponent: "0.5" passes, "012" does
            // not.
            if (Digit()) return bad();
        } else {
            while (Digit()) ++_p;
        }
        // `integral` records how the number was spelled, not its value: 1e3 and 2.0 are whole but
        // do not count as integers. The exponent's sign is kept to tell a huge number from a tiny
        // one when the conversion runs out of range.
        bool integral = true, negativeExponent = false;
        if (!AtEnd() && _t[_p] == '.') {
            integral = false;
            ++_p;
            if (!Digit()) return bad();
            while (Digit()) ++_p;
        }
        if (!AtEnd() && (_t[_p] == 'e' || _t[_p] == 'E')) {
            integral = false;
            ++_p;
            if (!AtEnd() && (_t[_p] == '+' || _t[_p] == '-')) negativeExponent = _t[_p++] == '-';
            if (!Digit()) return bad();
            while (Digit()) ++_p;
        }
        // "0x10" or "1.5.2" is one bad number, not a number and then something else.
        if (!AtEnd() && (std::isalnum(static_cast<unsigned char>(_t[_p])) || _t[_p] == '.')) return bad();
        const char* first = _t.data() + start;
        const char* last = _t.data() + _p;
        double d = 0;
        auto [ptr, ec] = std::from_chars(first, last, d);
        // from_chars reports the same error for too large and too small. 1e400 is refused, as no
        // finite double is near it, while 1e-400 becomes zero with its sign kept.
        if (ec == std::errc::result_out_of_range) {
            if (!negativeExponent) {
                _p = start;
                return Fail("number '" + std::string(first, last) + "' is out of range");
            }
            d = *first == '-' ? -0.0 : 0.0;  // too small to tell from zero
        } else if (ec != std::errc() || ptr != last) {
            return bad();
        }
        out._type = Json::Type::Number;
        out._number = d;
        // A second pass over the same characters gives the exact value, which the double may have
        // rounded. 9223372036854775807 fits; one more overflows, and the number then stays a plain
        // double without an error.
        if (integral) {
            std::int64_t i = 0;
            auto [iptr, iec] = std::from_chars(first, last, i);
            if (iec == std::errc() && iptr == last) {
                out._isInteger = true;
                out._integer = i;
            }
        }
        return true;
    }

    // Writes a code point as one to four bytes, the lead byte carrying the length and each later
    // byte six bits. U+20AC takes the three-byte branch and gives E2 82 AC. The caller has already
    // ruled out lone surrogates.
    static void AppendUtf8(std::string& s, unsigned cp) {
        if (cp < 0x80) {
            s += char(cp);
        } else if (cp < 0x800) {
            s += char(0xC0 | (cp >> 6));
            s += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            s += char(0xE0 | (cp >> 12));
            s += char(0x80 | ((cp >> 6) & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        } else {
            s += char(0xF0 | (cp >> 18));
            s += char(0x80 | ((cp >> 12) & 0x3F));
            s += char(0x80 | ((cp >> 6) & 0x3F));
            s += char(0x80 | (cp & 0x3F));
        }
    }

    // Reads four hex digits at _p, each shifting the earlier ones up by four bits. On failure _p
    // goes back to the backslash: two characters if too few are left, or i + 3 if digit i is
    // wrong, since that digit has been consumed too.
    bool Hex4(unsigned& v) {
        if (_p + 4 > _t.size()) return (_p -= 2, Fail("short \\u escape"));
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char h = _t[_p++];
            v <<= 4;
            if (h >= '0' && h <= '9')
                v |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f')
                v |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F')
                v |= unsigned(h - 'A' + 10);
            else
                return (_p -= size_t(i) + 3, Fail("bad \\u escape"));
        }
        return true;
    }

    // A \u escape at _p (past the backslash and the 'u'). Surrogates only come in pairs: a
    // lone half has no character to stand for, and passing it on would make the text invalid UTF-8.
    bool UnicodeEscape(std::string& out) {
        // Remembers the backslash, so that a surrogate error points at the start of the escape
        // even when a second one has been read.
        const size_t at = _p - 2;
        unsigned cp = 0;
        if (!Hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return (_p = at, Fail("\\u escape of a lone low surrogate"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            unsigned lo = 0;
            if (_t.compare(_p, 2, "\\u") != 0)
                return (_p = at, Fail("\\u escape of a high surrogate without its pair"));
            _p += 2;
            if (!Hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return (_p = at, Fail("\\u escape of a high surrogate without its pair"));
            // Each half carries ten bits above 0x10000. For D83D DE00 the high half gives 0x3D <<
            // 10 = 0xF400 and the low half 0x200, together U+1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        }
        AppendUtf8(out, cp);
        return true;
    }

    // Raw bytes of 0x80 and above: the file must be UTF-8, or the text would pass broken
    // characters on to the font and to anything that writes it out again.
    bool Utf8Sequence(std::string& out) {
        const size_t n = json_detail::Utf8Length(_t.substr(_p));
        if (n == 0) return Fail("invalid UTF-8");
        out.append(_t.substr(_p, n));
        _p += n;
        return true;
    }

    // Starts on the opening quote and ends just past the closing one. Appends to `out`, which
    // callers pass empty; object keys are read the same way as string values.
    bool StringValue(std::string& out) {
        const size_t open = _p++;
        while (!AtEnd()) {
            const unsigned char c = static_cast<unsigned char>(_t[_p]);
            if (c == '"') {
                ++_p;
                return true;
            }
            // A forgotten closing quote is mostly noticed here, at the end of its own line, rather
            // than at some quote far below.
            if (c < 0x20) return Fail(c == '\n' ? "line break inside a text" : "control character inside a text");
            if (c >= 0x80) {
                if (!Utf8Sequence(out)) return false;
                continue;
            }
            ++_p;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            // The text ends right after a backslash, so leave the loop and report it as a string
            // that was never closed.
            if (AtEnd()) break;
            char e = _t[_p++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    if (!UnicodeEscape(out)) return false;
                    break;
                default:
                    // Back over the letter and the backslash, so that the column shows where the
                    // escape starts.
                    _p -= 2;
                    return Fail("bad escape \\" + std::string(1, e));
            }
        }
        // The end of the document says little about the mistake, so the error points at the
        // opening quote instead.
        _p = open;
        return Fail("text not closed");
    }

    // After a ',' inside a list or object: true when the syntax forgives a trailing comma and
    // the closing bracket follows.
    bool TrailingComma(char close) {
        // Without the syntax flag the bracket stays unread, and the caller goes on to look for
        // another item or key and fails there.
        if (!_syntax.trailingCommas || AtEnd() || _t[_p] != close) return false;
        ++_p;
        return true;
    }

    // Starts on '['. Each round reads one item and then needs a comma or the closing bracket. A
    // leading or doubled comma, as in [,1] or [1,,2], fails in Value, which finds a comma where an
    // item should start.
    bool ArrayValue(Json& out, int depth) {
        out._type = Json::Type::Array;
        ++_p;
        if (!SkipSpace()) return false;
        if (!AtEnd() && _t[_p] == ']') {
            ++_p;
            return true;
        }
        while (true) {
            // Made anew in every round, because Value relies on default fields and the previous
            // item has been moved from.
            Json item;
            if (!Value(item, depth)) return false;
            out._items.push_back(std::move(item));
            if (!SkipSpace()) return false;
            if (AtEnd()) return Fail("list not closed");
            if (_t[_p] == ',') {
                ++_p;
                if (!SkipSpace()) return false;
                if (TrailingComma(']')) return true;
                continue;
            }
            if (_t[_p] == ']') {
                ++_p;
                return true;
            }
            return Fail("expected ',' or ']'");
        }
    }

    // Works like ArrayValue, with a quoted key and a colon before each value. Repeated keys are
    // all kept in file order; it is up to the reader of the tree to choose between them.
    bool ObjectValue(Json& out, int depth) {
        out._type = Json::Type::Object;
        ++_p;
        if (!SkipSpace()) return false;
        if (!AtEnd() && _t[_p] == '}') {
            ++_p;
            return true;
        }
        while (true) {
            if (AtEnd()) return Fail("object not closed");
            // Strict syntax also ends here after a trailing comma, as '}' is not the start of a
            // key.
            if (_t[_p] != '"') return Fail("expected a quoted key");
            std::string key;
            if (!StringValue(key)) return false;
            if (!SkipSpace()) return false;
            if (AtEnd() || _t[_p] != ':') return Fail("expected ':' after \"" + key + "\"");
            ++_p;
            Json v;
            if (!Value(v, depth)) return false;
            out._members.emplace_back(std::move(key), std::move(v));
            if (!SkipSpace()) return false;
            if (AtEnd()) return Fail("object not closed");
            if (_t[_p] == ',') {
                ++_p;
                if (!SkipSpace()) return false;
                if (TrailingComma('}')) return true;
                continue;
            }
            if (_t[_p] == '}') {
                ++_p;
                return true;
            }
            return Fail("expected ',' or '}'");
        }
    }

    std::string_view _t;
    JsonSyntax _syntax;
    size_t _p = 0;
    size_t _lineAt = 0;  // Line() has counted the newlines before this offset
    int _line = 1;
    std::string _error;
};

// Without an explicit syntax the text is taken as hand-written, so comments and trailing commas
// pass. Files that must be refused when they contain either need the overload below.
std::optional<Json> Json::Parse(std::string_view text, std::string& error) {
    return Parse(text, error, JsonSyntax::HandWritten());
}

std::optional<Json> Json::Parse(std::string_view text, std::string& error, JsonSyntax syntax) {
    JsonParser p(text, syntax);
    return p.Document(error);
}

}  // namespace engine
