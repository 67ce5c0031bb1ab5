#pragma once
// A small JSON tree for scene and template files: these are written by hand, so the reader
// accepts // and /* */ comments and reports errors with line and column.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Json {
public:
    enum class Type { Null, Bool, Number, String, Array, Object };

    Json() = default;
    static Json MakeBool(bool b);
    static Json MakeNumber(double d);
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
    const std::string& AsString() const { return _string; }
    const std::vector<Json>& Items() const { return _items; }
    // Object members in file order.
    const std::vector<std::pair<std::string, Json>>& Members() const { return _members; }
    const Json* Get(std::string_view key) const;
    int line() const { return _line; }

    void Push(Json v) { _items.push_back(std::move(v)); }
    void Set(std::string key, Json v) { _members.emplace_back(std::move(key), std::move(v)); }

    // Parses a whole document; on failure returns null and fills `error` with "line L, column C: ...".
    static std::optional<Json> Parse(std::string_view text, std::string& error);

private:
    friend class JsonParser;
    Type _type = Type::Null;
    bool _bool = false;
    double _number = 0;
    std::string _string;
    std::vector<Json> _items;
    std::vector<std::pair<std::string, Json>> _members;
    int _line = 0;
};

}  // namespace engine
