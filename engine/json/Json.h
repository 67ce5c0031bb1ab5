#pragma once
// A small JSON tree for the engine's own files: scenes, templates, materials, atlases, the
// program's settings files and the stored settings. Hand-written files are read with
// HandWritten syntax (// and /* */ comments, a trailing comma forgiven); files the program
// writes itself are read with Strict syntax, so that anything else marks them as damaged.
// Errors carry the line and column. Bulk documents that must decode fast do not come here.
//
// A Json value owns its whole subtree; pointers from Get() and references from Items() and
// Members() live as long as the value they came from and are not changed by reading.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct JsonSyntax {
    bool comments = false;
    bool trailingCommas = false;

    static constexpr JsonSyntax Strict() { return {}; }
    static constexpr JsonSyntax HandWritten() { return {true, true}; }
};

class Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    // Arrays and objects nested deeper than this are refused rather than recursed into.
    static constexpr int MaxDepth = 200;

    Json() = default;
    static Json MakeBool(bool b);
    static Json MakeNumber(double d);
    static Json MakeInteger(std::int64_t i);
    static Json MakeString(std::string s);
    static Json MakeArray();
    static Json MakeObject();

    Type type() const { return _type; }
    bool IsNull() const { return _type == Type::Null; }
    bool IsBool() const { return _type == Type::Bool; }
    bool IsNumber() const { return _type == Type::Number; }
    bool IsString() const { return _type == Type::String; }
    bool IsArray() const { return _type == Type::Array; }
    bool IsObject() const { return _type == Type::Object; }
    const char* TypeName() const;

    bool AsBool() const { return _bool; }
    double AsNumber() const { return _number; }
    // The exact value of a number written without fraction or exponent that fits 64 bits;
    // nothing for any other value, so that 1.5, 1e3 and 2^64 are never taken for integers.
    std::optional<std::int64_t> AsInteger() const {
        return _isInteger ? std::optional<std::int64_t>(_integer) : std::nullopt;
    }
    const std::string& AsString() const { return _string; }
    const std::vector<Json>& Items() const { return _items; }
    // Object members in file order, repeated keys included; Get finds the first.
    const std::vector<std::pair<std::string, Json>>& Members() const { return _members; }
    const Json* Get(std::string_view key) const;
    // The line the value starts on in the parsed text (0 for a value made in code).
    int line() const { return _line; }

    void Push(Json v) { _items.push_back(std::move(v)); }
    void Set(std::string key, Json v) { _members.emplace_back(std::move(key), std::move(v)); }

    // Parses a whole document; on failure returns nothing and fills `error` with
    // "line L, column C: ...". Texts must be UTF-8; the one-argument form reads hand-written files.
    static std::optional<Json> Parse(std::string_view text, std::string& error);
    static std::optional<Json> Parse(std::string_view text, std::string& error, JsonSyntax syntax);

    // Compact JSON text that Parse reads back to the same tree (numbers that are not finite
    // are written as null, as JSON has no spelling for them).
    std::string ToText() const;

private:
    friend class JsonParser;
    Type _type = Type::Null;
    bool _bool = false;
    bool _isInteger = false;
    double _number = 0;
    std::int64_t _integer = 0;
    std::string _string;
    std::vector<Json> _items;
    std::vector<std::pair<std::string, Json>> _members;
    int _line = 0;
};

// Appends `text` as a quoted JSON string: quote, backslash and control characters escaped
// (\b \f \n \r \t, others as \u00XX), everything else byte for byte. Bytes that are not UTF-8
// become U+FFFD, so the output is always text a JSON reader accepts.
void AppendJsonString(std::string& out, std::string_view text);

// Reads a list of exactly `count` numbers into `out`; on failure `error` says what was found.
bool ReadFloats(const Json& v, float* out, int count, std::string& error);

}  // namespace engine
