/*
 * Pins the JSON reader and writer against each other through tables of small documents. Accepted
 * texts go through Json::Parse and are compared as compact text, while refused ones are compared
 * by their exact message, line and column. Further tests cover the nesting limit, the split
 * between integers and other numbers, the line stored with a value, and strings written and then
 * read back. The tests share no mutable state, just two syntax constants and two small helpers, so
 * they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/json/Json.h"

using engine::Json;
using engine::JsonSyntax;

namespace {

constexpr JsonSyntax Strict = JsonSyntax::Strict();
constexpr JsonSyntax HandWritten = JsonSyntax::HandWritten();

// Folds both outcomes of a parse into one string, so a table row needs a single comparison. A
// refusal comes back as "error: " plus the message, which shows up in the failed comparison
// instead of a bare mismatch.
std::string Canonical(std::string_view text, JsonSyntax syntax) {
    std::string error;
    auto doc = Json::Parse(text, error, syntax);
    return doc ? doc->ToText() : "error: " + error;
}

// Nested(3) gives "[[[]]]". The depth must not be negative, because the cast to size_t would turn
// it into a huge length.
std::string Nested(int depth) {
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

}  // namespace

// What a document reads as, seen through the compact writer: one table for comments, escapes,
// characters and the forgiving parts of hand-written syntax.
TEST(Json, DocumentsReadAsTheirCanonicalText) {
    // The rows also pin choices that are easy to change by accident: both entries of a duplicate
    // key are kept in order, "\/" is written back as a plain slash, and byte 0x7F is not escaped.
    // A value too small for a double, 1e-400, becomes 0.0, while the refusal table rejects the too
    // large 1e400.
    const struct {
        const char* text;
        JsonSyntax syntax;
        // Numbers keep their kind in the output: -0 is written as the integer 0, but 1E3 becomes
        // 1000.0, so reading the text again does not turn it into an integer.
        const char* canonical;
    } cases[] = {
        {" {\"a\" : [1, true, false, null, \"x\"], \"b\": {}} ", Strict, R"({"a":[1,true,false,null,"x"],"b":{}})"},
        {"// line comment\n{\"a\": /* inline */ 1 /* before the comma */, \"b\": 2} // at the end", HandWritten,
         R"({"a":1,"b":2})"},
        {"/* \"not\": 1, // nor */ [\"// kept\", \"/* kept */\"]", HandWritten, R"(["// kept","/* kept */"])"},
        {"[1, 2, ]", HandWritten, "[1,2]"},
        {"{\"a\": 1, }", HandWritten, R"({"a":1})"},
        {"\"\\\" \\\\ \\/ \\b \\f \\n \\r \\t\"", Strict, R"("\" \\ / \b \f \n \r \t")"},
        {"\"\\u0041\\u00e9\\u4E2D\\u0000\\u001F\"", Strict, "\"A\xC3\xA9\xE4\xB8\xAD\\u0000\\u001f\""},
        {"\"\\ud83c\\udf0d \\uD83D\\uDE00\"", Strict, "\"\xF0\x9F\x8C\x8D \xF0\x9F\x98\x80\""},
        {"\"中文 \xF0\x9F\x8C\x8D \x7F\"", Strict, "\"中文 \xF0\x9F\x8C\x8D \x7F\""},
        {"{\"k\": 1, \"k\": 2}", Strict, R"({"k":1,"k":2})"},
        {"[0, -0, 10, 1.5, -2.5e-3, 1E3, 1e+2, 0.1]", Strict, "[0,0,10,1.5,-0.0025,1000.0,100.0,0.1]"},
        {"[1e-400, 1.0]", Strict, "[0.0,1.0]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Canonical(c.text, c.syntax), c.canonical) << c.text;
}

// Every refusal names where it happened, so a hand-edited file can be fixed from the message.
TEST(Json, RefusalsNameTheFaultAndItsPlace) {
    // Lines and columns count from 1. An unclosed text or comment and a bad number are reported
    // where they begin, an unclosed list or object one past the last character: "[1, 2" has five
    // characters and fails at column 6.
    const struct {
        const char* text;
        // Some rows differ from accepted ones just by syntax. A single trailing comma passes as
        // HandWritten and fails as Strict, but "[1,,]" fails even as HandWritten because an item
        // is absent between the commas.
        JsonSyntax syntax;
        const char* error;
    } cases[] = {
        // trailing garbage and incomplete documents
        {"{} x", HandWritten, "line 1, column 4: text after the end of the document"},
        {"[1]\n]", Strict, "line 2, column 1: text after the end of the document"},
        {"1 2", Strict, "line 1, column 3: text after the end of the document"},
        {"truex", Strict, "line 1, column 5: text after the end of the document"},
        {"", Strict, "line 1, column 1: unexpected end of the document"},
        {"[1, 2", Strict, "line 1, column 6: list not closed"},
        {"{\"a\": 1", Strict, "line 1, column 8: object not closed"},
        {"{\"a\" 1}", Strict, "line 1, column 6: expected ':' after \"a\""},
        {"[1 2]", Strict, "line 1, column 4: expected ',' or ']'"},
        {"{a: 1}", HandWritten, "line 1, column 2: expected a quoted key"},
        {"nul", Strict, "line 1, column 1: unexpected character 'n'"},
        {"\xEF\xBB\xBF{}", Strict, "line 1, column 1: unexpected byte 0xEF"},
        // what only hand-written syntax allows
        {"[1] // note", Strict, "line 1, column 5: text after the end of the document"},
        {"[1, 2,]", Strict, "line 1, column 7: unexpected character ']'"},
        {"{\"a\": 1,}", Strict, "line 1, column 9: expected a quoted key"},
        {"[1, /* cut off", HandWritten, "line 1, column 5: comment not closed"},
        {"[1,,]", HandWritten, "line 1, column 4: unexpected character ','"},
        // numbers
        {"[1,\n 01]", Strict, "line 2, column 2: bad number '01'"},
        {"[-]", Strict, "line 1, column 2: bad number '-'"},
        {"[1.]", Strict, "line 1, column 2: bad number '1.'"},
        {"[.5]", Strict, "line 1, column 2: unexpected character '.'"},
        {"[1e]", Strict, "line 1, column 2: bad number '1e'"},
        {"[+1]", Strict, "line 1, column 2: unexpected character '+'"},
        {"[0x10]", Strict, "line 1, column 2: bad number '0x10'"},
        {"[1.5.2]", Strict, "line 1, column 2: bad number '1.5.2'"},
        {"[-Infinity]", Strict, "line 1, column 2: bad number '-Infinity'"},
        {"[1e400]", Strict, "line 1, column 2: number '1e400' is out of range"},
        // texts: escapes, control characters, surrogates
        {"\"abc", Strict, "line 1, column 1: text not closed"},
        {"\"a\nb\"", HandWritten, "line 1, column 3: line break inside a text"},
        {"\"a\tb\"", HandWritten, "line 1, column 3: control character inside a text"},
        {"\"\\q\"", Strict, "line 1, column 2: bad escape \\q"},
        {"\"\\u12G4\"", Strict, "line 1, column 2: bad \\u escape"},
        {"\"\\u12\"", Strict, "line 1, column 2: short \\u escape"},
        {"\"\\udf0d\"", Strict, "line 1, column 2: \\u escape of a lone low surrogate"},
        {"\"x\\ud83c\"", Strict, "line 1, column 3: \\u escape of a high surrogate without its pair"},
        {"\"\\ud83c\\u0041\"", Strict, "line 1, column 2: \\u escape of a high surrogate without its pair"},
        {"\"\\ud83c\\ud83c\"", Strict, "line 1, column 2: \\u escape of a high surrogate without its pair"},
        // raw bytes that are not UTF-8
        {"\"ok \xFF\"", Strict, "line 1, column 5: invalid UTF-8"},
        {"\"\x80\"", Strict, "line 1, column 2: invalid UTF-8"},
        {"\"\xC0\xAF\"", Strict, "line 1, column 2: invalid UTF-8"},          // overlong '/'
        {"\"\xE0\x80\xAF\"", Strict, "line 1, column 2: invalid UTF-8"},      // overlong, three bytes
        {"\"\xED\xA0\x80\"", Strict, "line 1, column 2: invalid UTF-8"},      // an encoded surrogate
        {"\"\xF4\x90\x80\x80\"", Strict, "line 1, column 2: invalid UTF-8"},  // past U+10FFFF
        {"\"\xE4\xB8\"", Strict, "line 1, column 2: invalid UTF-8"},          // cut short
        {"\"\xE4\xB8", Strict, "line 1, column 2: invalid UTF-8"},            // cut short at the end
    };
    for (const auto& c : cases) {
        // Starts non-empty to show that a refusal replaces the old message rather than adding to
        // it.
        std::string error = "left over";
        EXPECT_FALSE(Json::Parse(c.text, error, c.syntax)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(Json, NestingStopsAtTheLimitWithoutExhaustingTheStack) {
    std::string error;
    // MaxDepth itself is still accepted; the first refused depth is one more.
    EXPECT_TRUE(Json::Parse(Nested(Json::MaxDepth), error)) << error;
    EXPECT_FALSE(Json::Parse(Nested(Json::MaxDepth + 1), error));
    // Looks for the wording alone, so the limit can change without editing this test.
    EXPECT_NE(error.find("nesting deeper than"), std::string::npos) << error;
    // Far past the limit: refused at the limit, not after recursing into all of it.
    const std::string objects = [] {
        // Builds 500,000 characters of objects that are never closed. The text is incomplete as
        // well, so getting the nesting message shows that parsing stopped before it reached the
        // end.
        std::string s;
        for (int i = 0; i < 100000; ++i) s += "{\"a\":";
        return s;
    }();
    EXPECT_FALSE(Json::Parse(objects, error));
    EXPECT_NE(error.find("nesting deeper than"), std::string::npos) << error;
}

// Integers are what they were written as: a settings value of 1e3 or 1.5 must not pass for one.
TEST(Json, NumbersKeepTheirIntegerForm) {
    constexpr auto none = std::nullopt;
    // An empty integer means the value is a number but has no exact 64-bit integer form, either
    // because of a fraction or exponent in its spelling or because it is out of range.
    const struct {
        const char* text;
        // A double cannot tell the largest 64-bit integer from the next one up:
        // 9223372036854775807 and 9223372036854775808 both round to 2^63. The integer column is
        // what separates these two rows.
        double number;
        std::optional<std::int64_t> integer;
    } cases[] = {
        {"0", 0, 0},
        {"-0", 0, 0},
        {"42", 42, 42},
        {"-2147483649", -2147483649.0, -2147483649LL},
        {"9223372036854775807", 9223372036854775807.0, std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", -9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", 9223372036854775808.0, none},
        {"99999999999999999999999", 1e23, none},
        {"1.0", 1, none},
        {"1e3", 1000, none},
        {"0.1", 0.1, none},
        {"-2.5E-3", -0.0025, none},
    };
    for (const auto& c : cases) {
        std::string error;
        auto v = Json::Parse(c.text, error, Strict);
        // ASSERT leaves the test at once, so the lines below do not read from a failed parse.
        ASSERT_TRUE(v && v->IsNumber()) << c.text << ": " << error;
        EXPECT_EQ(v->AsNumber(), c.number) << c.text;
        EXPECT_EQ(v->AsInteger(), c.integer) << c.text;
    }
}

TEST(Json, ValuesKnowTheLineTheyStartOn) {
    std::string error;
    auto doc = Json::Parse("/* one\n two */ {\n  \"a\": 1,\n\n  \"b\": [\n    \"c\"]}", error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(doc->line(), 2);
    EXPECT_EQ(doc->Get("a")->line(), 3);
    EXPECT_EQ(doc->Get("b")->line(), 5);
    EXPECT_EQ(doc->Get("b")->Items()[0].line(), 6);
    EXPECT_EQ(doc->Get("missing"), nullptr);
}

TEST(Json, StringsAreWrittenSoThatAnyReaderTakesThemBack) {
    const struct {
        // A std::string with an explicit length, since one row contains a zero byte that would end
        // a C string early.
        std::string text;
        const char* written;
        bool utf8;  // and so read back exactly
    } cases[] = {
        {"plain", R"("plain")", true},
        {"\"q\" \\ /", R"("\"q\" \\ /")", true},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")", true},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\"", true},
        {"中文 \xF0\x9F\x8C\x8D", "\"中文 \xF0\x9F\x8C\x8D\"", true},
        // each byte that is not part of a UTF-8 character becomes U+FFFD; the rest stays
        {"a\xFFz", "\"a\xEF\xBF\xBDz\"", false},
        {"\xE4\xB8", "\"\xEF\xBF\xBD\xEF\xBF\xBD\"", false},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"", false},
    };
    for (const auto& c : cases) {
        // The leading "=" must survive, which proves that AppendJsonString adds to its argument.
        // It is cut off again before parsing.
        std::string out = "=";
        engine::AppendJsonString(out, c.text);
        EXPECT_EQ(out, std::string("=") + c.written) << c.text;
        std::string error;
        auto back = Json::Parse(out.substr(1), error, Strict);
        ASSERT_TRUE(back) << error;
        // Replaced bytes cannot come back, so for those rows it is enough that the strict reader
        // accepts the output.
        if (c.utf8) {
            EXPECT_EQ(back->AsString(), c.text);
        }
    }
    // Every ASCII byte and characters of every UTF-8 length survive the round trip.
    std::string all;
    for (int c = 0; c < 0x80; ++c) all += char(c);
    // The first and last code point of each multi-byte length: U+0080 and U+07FF, U+0800 and
    // U+FFFF, U+10000 and U+10FFFF. Off-by-one errors in the length checks show up at these
    // borders.
    all += "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
    std::string out, error;
    engine::AppendJsonString(out, all);
    auto back = Json::Parse(out, error, Strict);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->AsString(), all);
}

// JSON has no notation for NaN or infinity, so writing them as null keeps the document readable at
// the cost of the value. Ordinary neighbours in the same list must be unaffected.
TEST(Json, NumbersWithoutASpellingAreWrittenAsNull) {
    Json list = Json::MakeArray();
    list.Push(Json::MakeNumber(std::nan("")));
    list.Push(Json::MakeNumber(std::numeric_limits<double>::infinity()));
    list.Push(Json::MakeNumber(0.5));
    list.Push(Json::MakeInteger(-7));
    EXPECT_EQ(list.ToText(), "[null,null,0.5,-7]");
}
