/*
 * Turns a Json tree back into compact text. ToText starts an empty string and Append walks the
 * tree depth first, adding to that one string; numbers go through AppendNumber, while string
 * values and object keys share AppendJsonString. The spelling is chosen so that the parser gets
 * the same kinds of value back.
 */
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/json/Json.h"
#include "engine/json/JsonUtf8.h"

namespace engine {
namespace {

// Integers are tried first, because going through the double would change large ones:
// 9007199254740993 would come out as 9007199254740992.
void AppendNumber(std::string& out, const Json& v) {
    if (auto i = v.AsInteger()) {
        out += std::to_string(*i);
        return;
    }
    const double d = v.AsNumber();
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    // to_chars without a precision gives the shortest text that reads back to the same double,
    // whatever the locale. That takes 24 characters at most, so the buffer cannot run out. A
    // double of 3 comes out as "3" and needs the ".0" added below, or the parser would take it for
    // an integer.
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view text(buf, size_t(end - buf));
    out += text;
    // A number read as a fraction stays one when read back.
    if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

// Members are written in stored order, repeated keys included, so nothing is merged or sorted on
// the way out. Empty lists and objects become [] and {}.
void Append(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::Type::Null:
            out += "null";
            break;
        case Json::Type::Bool:
            out += v.AsBool() ? "true" : "false";
            break;
        case Json::Type::Number:
            AppendNumber(out, v);
            break;
        case Json::Type::String:
            AppendJsonString(out, v.AsString());
            break;
        case Json::Type::Array: {
            out += '[';
            bool first = true;
            for (const Json& item : v.Items()) {
                if (!first) out += ',';
                first = false;
                Append(out, item);
            }
            out += ']';
            break;
        }
        case Json::Type::Object: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : v.Members()) {
                if (!first) out += ',';
                first = false;
                AppendJsonString(out, key);
                out += ':';
                Append(out, item);
            }
            out += '}';
            break;
        }
    }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (size_t n = json_detail::Utf8Length(text.substr(i))) {
                out.append(text.substr(i, n));
                i += n;
            } else {
                // The three bytes of U+FFFD stand in for one bad byte, and reading resumes at the
                // very next one. A sequence cut off after E2 82 therefore gives two replacement
                // characters, and good text behind it is kept.
                out += "\xEF\xBF\xBD";
                ++i;
            }
            continue;
        }
        // From here on the character is a single ASCII byte, so the index can move on before the
        // switch.
        ++i;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

std::string Json::ToText() const {
    std::string out;
    Append(out, *this);
    return out;
}

}  // namespace engine
