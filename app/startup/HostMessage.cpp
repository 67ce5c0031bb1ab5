/*
 * Turns the host's JSON text into a HostMessage and, separately, into a form fit for the log.
 * Reading runs through size, syntax, "ID" and then the one "Data" key that the ID selects; the
 * first step to fail sets the error and returns nothing, so no half-filled message gets out. The
 * log form works on raw characters and shares no state with the reader.
 */
#include "app/startup/HostMessage.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "engine/core/Log.h"
#include "engine/json/Json.h"

using engine::Json;

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// A decimal 32-bit integer with an optional sign, blanks around it allowed.
bool ParseInt32(std::string_view s, int32_t& out) {
    s = Trim(s);
    // std::from_chars takes a minus sign but no plus, so "+1001" must lose its sign here to read
    // as 1001.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    int32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Both checks are needed: "3000000000" fails by range through ec, while "12x" parses as 12 and
    // is caught only because end stops short of the text's end. out is untouched in either case.
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    out = v;
    return true;
}

bool ReadId(const Json& v, int32_t& out, std::string& error) {
    if (v.IsNumber()) {
        auto i = v.AsInteger();
        // The range is tested before the cast, so an ID beyond 32 bits is refused rather than
        // wrapped into some other kind.
        if (i && *i >= std::numeric_limits<int32_t>::min() && *i <= std::numeric_limits<int32_t>::max()) {
            out = int32_t(*i);
            return true;
        }
        error = "\"ID\" is not a 32-bit whole number";
        return false;
    }
    if (v.IsString() && ParseInt32(v.AsString(), out)) return true;
    error = std::string("\"ID\" does not read as a 32-bit whole number (") + v.TypeName() + ")";
    return false;
}

// Only a is lowered, so b must already be lower case. With equal lengths required first, b[i]
// stays in range.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

bool ReadBool(const Json& v, const char* key, bool& out, std::string& error) {
    if (v.IsBool()) {
        out = v.AsBool();
        return true;
    }
    if (v.IsString()) {
        // Blanks around the word are dropped, so " TRUE " reads as true, while "1" or an empty
        // text falls through to the error.
        std::string_view s = Trim(v.AsString());
        if (EqualsNoCase(s, "true") || EqualsNoCase(s, "false")) {
            out = EqualsNoCase(s, "true");
            return true;
        }
    }
    error = std::string("\"") + key + "\" is neither true nor false";
    return false;
}

}  // namespace

std::optional<HostMessage> ReadHostMessage(std::string_view text, std::string& error) {
    if (text.size() > kHostMessageMaxBytes) {
        error = "message of " + std::to_string(text.size()) + " bytes is longer than " +
                std::to_string(kHostMessageMaxBytes);
        return std::nullopt;
    }
    std::string parseError;
    auto doc = Json::Parse(text, parseError, engine::JsonSyntax::Strict());
    if (!doc) {
        error = "not JSON: " + parseError;
        return std::nullopt;
    }
    if (!doc->IsObject()) {
        error = std::string("not a JSON object (") + doc->TypeName() + ")";
        return std::nullopt;
    }
    const Json* id = doc->Get("ID");
    if (!id) {
        error = "no \"ID\"";
        return std::nullopt;
    }
    HostMessage m;
    if (!ReadId(*id, m.id, error)) return std::nullopt;
    // The ID picks the single key to read: 1003 gives "sound", so {"ID": 1003, "Data": {"sound":
    // false}} ends with flag false. A new kind that carries data needs its key here, and its own
    // branch below unless it is a boolean.
    const char* key = m.id == 1001   ? "token"
                      : m.id == 1002 ? "bgm"
                      : m.id == 1003 ? "sound"
                      : m.id == 1004 ? "EarthRotate"
                                     : nullptr;
    if (!key) return m;  // 1007 reads nothing more; other kinds are ignored
    const Json* data = doc->Get("Data");
    if (!data || !data->IsObject()) {
        error = data ? "\"Data\" is not an object" : "no \"Data\"";
        return std::nullopt;
    }
    const Json* value = data->Get(key);
    if (!value) {
        error = std::string("no \"") + key + "\" in \"Data\"";
        return std::nullopt;
    }
    if (m.id != 1001) {
        if (!ReadBool(*value, key, m.flag, error)) return std::nullopt;
        return m;
    }
    if (value->IsString()) {
        m.token = value->AsString();
    } else if (auto i = value->AsInteger(); value->IsNumber() && i) {
        // A token sent as a bare whole number is accepted as its decimal text: 12345 becomes
        // "12345".
        m.token = std::to_string(*i);
    } else {
        error = std::string("\"token\" is not text (") + value->TypeName() + ")";
        return std::nullopt;
    }
    return m;
}

std::string HostMessageForLog(std::string_view text) {
    // A textual scan rather than a parse, so that a broken message is masked too: after each
    // "token" key, the string that follows is replaced up to its closing quote (or the end).
    std::string out;
    out.reserve(text.size());
    constexpr std::string_view kKey = "\"token\"";
    size_t at = 0;
    while (at < text.size()) {
        size_t k = text.find(kKey, at);
        if (k == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        // p marks the end of the key. Everything up to it is copied now, so each branch below
        // copies from p onwards and the key never appears twice.
        size_t p = k + kKey.size();
        out.append(text.substr(at, p - at));
        size_t q = p;
        while (q < text.size() && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
        if (q < text.size() && text[q] == ':') {
            ++q;
            while (q < text.size() && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
            if (q < text.size() && text[q] == '"') {
                // Looks for the closing quote, stepping two characters over a backslash so that an
                // escaped quote does not end the value. In "a\"b" the scan goes from a to the
                // backslash, jumps to b and stops at the last quote, leaving nothing of the value
                // outside the mask.
                size_t e = q + 1;
                while (e < text.size() && text[e] != '"') e += text[e] == '\\' ? 2 : 1;
                out.append(text.substr(p, q - p));
                out.append("\"").append(engine::Log::RedactedMark);
                if (e < text.size()) out.append("\"");
                // An unclosed string, or one ending in a backslash, leaves e at or past the end;
                // the cap keeps at within the text.
                at = std::min(e + 1, text.size());
                continue;
            }
            // A number or any other value: masked up to the next separator.
            size_t e = q;
            while (e < text.size() && text[e] != ',' && text[e] != '}') ++e;
            out.append(text.substr(p, q - p));
            // With nothing between the colon and the separator there is no value to mask, so no
            // mark is written.
            if (e > q) out.append(engine::Log::RedactedMark);
            at = e;
            continue;
        }
        // No colon follows, so this "token" is not a key; scanning resumes right behind it.
        at = p;
    }
    return engine::Log::Excerpt(out);
}
