#include "engine/json/Json.h"

#include <algorithm>
#include <cstdlib>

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

const char* Json::TypeName() const {
    switch (_type) {
        case Type::Null: return "null";
        case Type::Bool: return "boolean";
        case Type::Number: return "number";
        case Type::String: return "text";
        case Type::Array: return "array";
        case Type::Object: return "object";
    }
    return "?";
}

const Json* Json::Get(std::string_view key) const {
    for (auto& [k, v] : _members)
        if (k == key) return &v;
    return nullptr;
}

class JsonParser {
public:
    explicit JsonParser(std::string_view t) : _t(t) {}

    std::optional<Json> Document(std::string& error) {
        Json v;
        if (!Value(v, 0) || (SkipSpace(), _p != _t.size() && Fail("text after the end of the document"))) {
            error = _error;
            return std::nullopt;
        }
        return v;
    }

private:
    bool Fail(const std::string& what) {
        if (_error.empty()) {
            int line = 1, col = 1;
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
        if (_p < _lineAt) {
            _lineAt = 0;
            _line = 1;
        }
        for (const size_t end = std::min(_p, _t.size()); _lineAt < end; ++_lineAt)
            if (_t[_lineAt] == '\n') ++_line;
        return _line;
    }

    void SkipSpace() {
        while (_p < _t.size()) {
            char c = _t[_p];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++_p;
            } else if (c == '/' && _p + 1 < _t.size() && _t[_p + 1] == '/') {
                while (_p < _t.size() && _t[_p] != '\n') ++_p;
            } else if (c == '/' && _p + 1 < _t.size() && _t[_p + 1] == '*') {
                size_t end = _t.find("*/", _p + 2);
                _p = end == std::string_view::npos ? _t.size() : end + 2;
            } else {
                break;
            }
        }
    }

    bool Value(Json& out, int depth) {
        if (depth > 200) return Fail("nesting too deep");
        SkipSpace();
        if (_p >= _t.size()) return Fail("unexpected end of the document");
        out._line = Line();
        char c = _t[_p];
        if (c == '{') return ObjectValue(out, depth);
        if (c == '[') return ArrayValue(out, depth);
        if (c == '"') {
            out._type = Json::Type::String;
            return StringValue(out._string);
        }
        if (_t.compare(_p, 4, "true") == 0) {
            _p += 4;
            out._type = Json::Type::Bool;
            out._bool = true;
            return true;
        }
        if (_t.compare(_p, 5, "false") == 0) {
            _p += 5;
            out._type = Json::Type::Bool;
            return true;
        }
        if (_t.compare(_p, 4, "null") == 0) {
            _p += 4;
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) return NumberValue(out);
        return Fail(std::string("unexpected character '") + c + "'");
    }

    bool NumberValue(Json& out) {
        size_t start = _p;
        if (_t[_p] == '-') ++_p;
        while (_p < _t.size() && ((_t[_p] >= '0' && _t[_p] <= '9') || _t[_p] == '.' || _t[_p] == 'e' || _t[_p] == 'E' ||
                                  _t[_p] == '+' || _t[_p] == '-'))
            ++_p;
        std::string s(_t.substr(start, _p - start));
        char* end = nullptr;
        double d = std::strtod(s.c_str(), &end);
        if (!end || *end != '\0' || s == "-") {
            _p = start;
            return Fail("bad number '" + s + "'");
        }
        out._type = Json::Type::Number;
        out._number = d;
        return true;
    }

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

    bool Hex4(unsigned& v) {
        if (_p + 4 > _t.size()) return Fail("short \\u escape");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            char h = _t[_p++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f') v |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= unsigned(h - 'A' + 10);
            else return Fail("bad \\u escape");
        }
        return true;
    }

    bool StringValue(std::string& out) {
        ++_p;  // opening quote
        while (_p < _t.size()) {
            char c = _t[_p++];
            if (c == '"') return true;
            if (c == '\n') return Fail("line break inside a text");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (_p >= _t.size()) break;
            char e = _t[_p++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = 0;
                    if (!Hex4(cp)) return false;
                    if (cp >= 0xD800 && cp < 0xDC00 && _p + 1 < _t.size() && _t[_p] == '\\' && _t[_p + 1] == 'u') {
                        _p += 2;
                        unsigned lo = 0;
                        if (!Hex4(lo)) return false;
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    AppendUtf8(out, cp);
                    break;
                }
                default: --_p; return Fail(std::string("bad escape \\") + e);
            }
        }
        return Fail("text not closed");
    }

    bool ArrayValue(Json& out, int depth) {
        out._type = Json::Type::Array;
        ++_p;
        SkipSpace();
        if (_p < _t.size() && _t[_p] == ']') {
            ++_p;
            return true;
        }
        while (true) {
            Json item;
            if (!Value(item, depth + 1)) return false;
            out._items.push_back(std::move(item));
            SkipSpace();
            if (_p >= _t.size()) return Fail("array not closed");
            if (_t[_p] == ',') {
                ++_p;
                SkipSpace();
                if (_p < _t.size() && _t[_p] == ']') {  // a trailing comma is forgiven
                    ++_p;
                    return true;
                }
                continue;
            }
            if (_t[_p] == ']') {
                ++_p;
                return true;
            }
            return Fail("expected ',' or ']'");
        }
    }

    bool ObjectValue(Json& out, int depth) {
        out._type = Json::Type::Object;
        ++_p;
        while (true) {
            SkipSpace();
            if (_p >= _t.size()) return Fail("object not closed");
            if (_t[_p] == '}') {
                ++_p;
                return true;
            }
            if (_t[_p] != '"') return Fail("expected a quoted key");
            std::string key;
            if (!StringValue(key)) return false;
            SkipSpace();
            if (_p >= _t.size() || _t[_p] != ':') return Fail("expected ':' after \"" + key + "\"");
            ++_p;
            Json v;
            if (!Value(v, depth + 1)) return false;
            out._members.emplace_back(std::move(key), std::move(v));
            SkipSpace();
            if (_p < _t.size() && _t[_p] == ',') {
                ++_p;
                continue;
            }
            if (_p < _t.size() && _t[_p] == '}') {
                ++_p;
                return true;
            }
            return Fail("expected ',' or '}'");
        }
    }

    std::string_view _t;
    size_t _p = 0;
    size_t _lineAt = 0;  // Line() has counted the newlines before this offset
    int _line = 1;
    std::string _error;
};

std::optional<Json> Json::Parse(std::string_view text, std::string& error) {
    JsonParser p(text);
    return p.Document(error);
}

}  // namespace engine
