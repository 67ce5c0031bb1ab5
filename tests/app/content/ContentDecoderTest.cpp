/*
 * Runs the content decoder over small JSON documents and checks the records and error texts that
 * come out. The fixtures are laid out in the encoder's order, so decoding and encoding again can
 * be compared with the source. Both type matchings are tried: Converting accepts a number for text
 * and fitting text for integers and booleans, while Exact rejects them with the path of the field.
 * DecodeOrFail serves documents that must decode, and the case tables call the decoder directly
 * and look for their error text. The later tests go through the per-document functions, which fix
 * the matching and the top-level record.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/content/ContentDecoder.h"
#include "app/content/ContentEncoder.h"

namespace {

// Every key of the item records, each with a value other than its default.
constexpr const char* kItem = R"({"name":"大熊猫","explainId":1001,"coverImg":"cover/大熊猫.png","type":2,
 "earthShowImg":"earth/大熊猫.png","isModel":1,"modelImgUrl":"model/大熊猫.png","modelUrl":"DXM_DXM",
 "categoryName":"动物","isSelected":1,"lat":"30.66","lng":"104.07","altitude":2,"audioUrl":"dxm_cn.mp3",
 "duration":95,"audioText":["大熊猫是中国特有的动物。","它们喜欢吃竹子。"],"nameEn":"Giant Panda",
 "nameAudio":"dxm_name.mp3","nameEnAudio":"dxm_name_en.mp3","subtitleUrl":"dxm_cn.lrc","audioEnUrl":"dxm_en.mp3",
 "durationEn":88,"audioTextEn":"The giant panda lives in China.","subtitleEnUrl":"dxm_en.lrc",
 "backgroundMusic":"bgm_forest.mp3","isDynamicDiagram":1,"country":"中国","city":"成都"})";

// The same keys as kItem in another order: altitude stands between lat and lng here and after both
// there. Each fixture follows the declared order of its own record, which the comparison depends
// on.
constexpr const char* kCountry = R"({"name":"中国","explainId":86,"coverImg":"country/中国.png","type":1,
 "earthShowImg":"earth/中国.png","isModel":1,"modelImgUrl":"model/中国.png","modelUrl":"ZG",
 "categoryName":"国家","isSelected":1,"lat":"39.90","altitude":1,"lng":"116.40","audioUrl":"zg_cn.mp3",
 "duration":120,"audioText":["中国位于亚洲东部。"],"nameEn":"China","nameAudio":"zg_name.mp3",
 "nameEnAudio":"zg_name_en.mp3","subtitleUrl":"zg_cn.lrc","audioEnUrl":"zg_en.mp3","durationEn":110,
 "audioTextEn":"China lies in eastern Asia.","subtitleEnUrl":"zg_en.lrc","backgroundMusic":"bgm_china.mp3",
 "isDynamicDiagram":1,"country":"中国","city":"北京"})";

// One category that holds both lists, so a single document covers the country records and the item
// records. Line breaks between the keys do not matter, since both sides are parsed before they are
// compared.
std::string KnowledgeDocument() {
    return std::string(R"({"state":200,"message":"成功","content":[
      {"id":1,"categoryName":"国家","icon":"icon/国家.png",
       "allCountryData":[{"countryCategory":"亚洲","countryList":[)") +
           kCountry + R"(]}],"allData":[)" + kItem + R"(]}],"success":true})";
}

// The Moon's keys stand beside the envelope keys.
constexpr const char* kMoonDocument = R"({"state":200,"message":"成功","success":true,
 "name":"月球","explainId":9001,"coverImg":"moon/cover.png","type":3,"earthShowImg":"moon/earth.png","isModel":1,
 "modelImgUrl":"moon/model.png","modelUrl":"YQ","categoryName":"天体","isSelected":1,"lat":"0","lng":"0",
 "altitude":"384400","audioUrl":"yq_cn.mp3","duration":60,"audioText":["月球是地球唯一的天然卫星。"],
 "nameEn":"Moon","nameAudio":"yq_name.mp3","nameEnAudio":"yq_name_en.mp3","subtitleUrl":"yq_cn.lrc",
 "audioEnUrl":"yq_en.mp3","durationEn":55,"audioTextEn":"The Moon is Earth's only natural satellite.",
 "subtitleEnUrl":"yq_en.lrc","backgroundMusic":"bgm_space.mp3","isDynamicDiagram":1,"country":"太空"})";

// altitude is text here as in the Moon document, and there is no city key. A key the record does
// not have would be lost in encoding and fail the comparison.
constexpr const char* k3DDocument = R"({"state":200,"message":"成功","content":[
 {"name":"埃菲尔铁塔","explainId":3001,"coverImg":"3d/aft.png","type":4,"earthShowImg":"3d/aft_e.png","isModel":1,
  "modelImgUrl":"3d/aft_m.png","modelUrl":"FG_AFETT","categoryName":"建筑","isSelected":1,"lat":"48.85",
  "lng":"2.29","altitude":"330","audioUrl":"aft_cn.mp3","duration":70,"audioText":["埃菲尔铁塔在巴黎。"],
  "nameEn":"Eiffel Tower","nameAudio":"aft_name.mp3","nameEnAudio":"aft_name_en.mp3","subtitleUrl":"aft_cn.lrc",
  "audioEnUrl":"aft_en.mp3","durationEn":65,"audioTextEn":"The Eiffel Tower is in Paris.","subtitleEnUrl":"aft_en.lrc",
  "backgroundMusic":"bgm_paris.mp3","isDynamicDiagram":1,"country":"法国"}],"success":true})";

// Has no success key, and uses state twice, in the envelope and in the line. The values differ,
// 200 and 1, so a mix-up of the two would show.
constexpr const char* kLineDocument = R"({"state":200,"message":"成功","content":[
 {"id":3,"lineName":"丝绸之路","state":1,"lineIcon":"line/scl.png","detailImg":"line/scl_d.png",
  "audioUrl":"scl_cn.mp3","backgroundMusic":"bgm_silk.mp3","duration":300,"intro":"从长安到罗马。",
  "audioText":["丝绸之路连接东西方。"],
  "allData":[{"id":1,"name":"西安","earthShowImg":"line/xa.png","detailImg":"line/xa_d.png","audioUrl":"xa.mp3",
              "duration":40,"audioText":["西安是起点。"]}]}]})";

// Uses EXPECT, because ASSERT cannot stand in a function that returns a value. A failed decode
// gives a default record, so the caller's own comparison still runs. The value is moved out of
// result, which is local and not used again.
template <class T>
T DecodeOrFail(std::string_view json, TypeMatching matching) {
    auto result = Decode<T>(json, matching);
    EXPECT_TRUE(result.Ok()) << result.Error();
    return result ? std::move(result).Value() : T{};
}

using Json = nlohmann::ordered_json;

// Encoding writes every field of a record, in declared order. So a fixture that holds every key,
// in that order and with no value at its default, comes back unchanged only when each key is
// read into its field: a key the decoder lacks or spells differently would come back as null.
TEST(ContentDecoder, EveryKeyOfEveryDocumentIsRead) {
    // Moon has no fields for the envelope keys, so its decoder passes over them and the encoder
    // does not write them. They are taken out of the expected side to match.
    Json moonFields = Json::parse(kMoonDocument);
    for (const char* envelope : {"state", "message", "success"}) moonFields.erase(envelope);
    for (auto matching : {TypeMatching::Converting, TypeMatching::Exact}) {
        SCOPED_TRACE(matching == TypeMatching::Exact ? "exact" : "converting");
        // Json is ordered_json, which compares objects as key sequences. A field written in the
        // wrong place therefore fails like a missing one.
        EXPECT_EQ(Json::parse(EncodeJson(DecodeOrFail<Entities::Root>(KnowledgeDocument(), matching))),
                  Json::parse(KnowledgeDocument()));
        EXPECT_EQ(Json::parse(EncodeJson(DecodeOrFail<Entities::Moon>(kMoonDocument, matching))), moonFields);
        EXPECT_EQ(Json::parse(EncodeJson(DecodeOrFail<Entities::_3D::Root>(k3DDocument, matching))),
                  Json::parse(k3DDocument));
        EXPECT_EQ(Json::parse(EncodeJson(DecodeOrFail<Entities::Line::Root>(kLineDocument, matching))),
                  Json::parse(kLineDocument));
    }
    // The comparison above cannot see two fields swapped the same way in decoder and encoder, as
    // the swap cancels out. Reading named members ties the keys to them: lat and lng differ, 39.90
    // and 116.40, so a swap would show.
    auto root = DecodeOrFail<Entities::Root>(KnowledgeDocument(), TypeMatching::Exact);
    const auto& country = root.content->at(0).allCountryData->at(0).countryList->at(0);
    EXPECT_EQ(country.lat, "39.90");
    EXPECT_EQ(country.lng, "116.40");
    EXPECT_EQ(country.altitude, 1);
    EXPECT_EQ(country.audioText, std::vector<std::string>{"中国位于亚洲东部。"});
    auto moon = DecodeOrFail<Entities::Moon>(kMoonDocument, TypeMatching::Exact);
    EXPECT_EQ(moon.altitude, "384400");
    EXPECT_EQ(moon.audioTextEn, "The Moon is Earth's only natural satellite.");
}

// Encoding and decoding again gives the same records, whatever order the keys come in.
TEST(ContentDecoder, RoundTripsThroughTheEncoderInAnyKeyOrder) {
    auto root = DecodeOrFail<Entities::Root>(KnowledgeDocument(), TypeMatching::Exact);
    std::string encoded = EncodeJson(root, 2);
    EXPECT_EQ(DecodeOrFail<Entities::Root>(encoded, TypeMatching::Exact), root);

    // Reverse the keys of every object.
    std::function<Json(const Json&)> reversed = [&](const Json& j) -> Json {
        // Works from the bottom up. Arrays keep their element order, since that is part of the
        // data, and scalars are returned as they are. The function is held in a std::function so
        // that the lambda can call itself by name.
        if (j.is_array()) {
            auto out = Json::array();
            for (const auto& e : j) out.push_back(reversed(e));
            return out;
        }
        if (!j.is_object()) return j;
        std::vector<std::pair<std::string, Json>> items;
        for (auto it = j.begin(); it != j.end(); ++it) items.emplace_back(it.key(), reversed(it.value()));
        auto out = Json::object();
        // ordered_json keeps keys in the order of insertion, so filling the object from the back
        // reverses it.
        for (auto it = items.rbegin(); it != items.rend(); ++it) out[it->first] = it->second;
        return out;
    };
    std::string shuffled = reversed(Json::parse(encoded)).dump();
    // find gives npos for a missing key, and two of them would be equal, so this rules out a text
    // that has neither. Root is encoded with state before success, and the next line shows that
    // the reversal took effect; without it the decode below would prove nothing about order.
    ASSERT_NE(shuffled.find("\"success\":true"), shuffled.find("\"state\":200")) << shuffled;
    EXPECT_LT(shuffled.find("\"success\""), shuffled.find("\"state\""));
    EXPECT_EQ(DecodeOrFail<Entities::Root>(shuffled, TypeMatching::Exact), root);

    auto moon = DecodeOrFail<Entities::Moon>(kMoonDocument, TypeMatching::Exact);
    EXPECT_EQ(DecodeOrFail<Entities::Moon>(EncodeJson(moon), TypeMatching::Exact), moon);
    auto lines = DecodeOrFail<Entities::Line::Root>(kLineDocument, TypeMatching::Exact);
    EXPECT_EQ(DecodeOrFail<Entities::Line::Root>(EncodeJson(lines), TypeMatching::Exact), lines);
    auto list3D = DecodeOrFail<Entities::_3D::Root>(k3DDocument, TypeMatching::Exact);
    EXPECT_EQ(DecodeOrFail<Entities::_3D::Root>(EncodeJson(list3D), TypeMatching::Exact), list3D);

    // Null texts and lists survive as null, not as empty.
    Entities::Root sparse;
    // One category whose categoryName is empty while its other texts and lists are left null. An
    // encoder or decoder that took the two for the same would break the equality.
    sparse.content.emplace(1);
    sparse.content->at(0).categoryName = "";
    EXPECT_EQ(DecodeOrFail<Entities::Root>(EncodeJson(sparse), TypeMatching::Exact), sparse);
}

// A knowledge document whose only item is `item`, at content[1].allData[0].
std::string WithItem(const std::string& item) {
    // The item sits in the second category, whose index 1 differs from the item's index 0, so an
    // error path with the two mixed up is noticed. The first category has no allData at all.
    return R"({"state":200,"content":[{"id":1,"allCountryData":[]},{"id":2,"allData":[)" + item + "]}]}";
}

// The reference points into root and lasts no longer than it does. The lists are read without a
// check for null, so root must have the shape that WithItem builds.
const Entities::AllData& ItemOf(const Entities::Root& root) {
    return root.content->at(1).allData->at(0);
}

// The error texts are parts to look for, so a row can name the full path or just the reason. check
// runs after each decode that must succeed, which is once if the other matching has to fail.
struct MatchingCase {
    const char* label;
    std::string json;
    std::string convertingError;  // empty: decodes
    std::string exactError;       // empty: decodes
    std::function<void(const Entities::Root&)> check;
};

TEST(ContentDecoder, ConvertingAndExactMatching) {
    const std::string at = "content[1].allData[0].";
    // Some rows fail in both matchings: the text 4.0 and the number 1e3 are refused for an integer
    // although their values are whole, and null is refused for integers but kept for texts and
    // lists. 4294967296 as text fails for its range when converting and for its type when exact.
    const std::vector<MatchingCase> cases = {
        {"number for text keeps its source text", WithItem(R"({"lat":39.90,"lng":116.4})"), "",
         at + "lat: expected text, found number",
         [](const Entities::Root& r) {
             // The text is taken from the source as written. Going through a floating-point value
             // would turn 39.90 into 39.9 and lose the trailing zero.
             EXPECT_EQ(ItemOf(r).lat, "39.90");
             EXPECT_EQ(ItemOf(r).lng, "116.4");
         }},
        {"number with exponent for text", WithItem(R"({"lng":-1.5E+3 })"), "", at + "lng: expected text, found number",
         [](const Entities::Root& r) { EXPECT_EQ(ItemOf(r).lng, "-1.5E+3"); }},
        {"numeric text for integer", WithItem(R"({"explainId":"42","duration":" -7 "})"), "",
         at + "explainId: expected integer, found text",
         [](const Entities::Root& r) {
             // Blanks around the number are accepted, so the text " -7 " gives -7.
             EXPECT_EQ(ItemOf(r).explainId, 42);
             EXPECT_EQ(ItemOf(r).duration, -7);
         }},
        {"non-numeric text for integer",
         WithItem(R"({"explainId":"42a"})"),
         at + "explainId: expected integer, found text \"42a\"",
         at + "explainId: expected integer, found text",
         {}},
        {"decimal text for integer",
         WithItem(R"({"explainId":"4.0"})"),
         "expected integer, found text",
         "expected integer, found text",
         {}},
        {"null for integer",
         WithItem(R"({"explainId":null})"),
         at + "explainId: expected integer, found null",
         at + "explainId: expected integer, found null",
         {}},
        {"fraction for integer",
         WithItem(R"({"explainId":1.5})"),
         "expected integer, found number 1.5",
         "expected integer, found number 1.5",
         {}},
        {"exponent for integer",
         WithItem(R"({"explainId":1e3})"),
         "expected integer, found number 1e3",
         "expected integer, found number 1e3",
         {}},
        {"32-bit limits", WithItem(R"({"explainId":2147483647,"duration":-2147483648})"), "", "",
         [](const Entities::Root& r) {
             EXPECT_EQ(ItemOf(r).explainId, 2147483647);
             // Written as a subtraction because 2147483648 does not fit a 32-bit int, so
             // -2147483648 would be the negation of a wider type.
             EXPECT_EQ(ItemOf(r).duration, -2147483647 - 1);
         }},
        {"just above 32 bits",
         WithItem(R"({"explainId":2147483648})"),
         at + "explainId: integer out of 32-bit range: 2147483648",
         "integer out of 32-bit range",
         {}},
        {"just below 32 bits",
         WithItem(R"({"explainId":-2147483649})"),
         "integer out of 32-bit range",
         "integer out of 32-bit range",
         {}},
        {"far above 64 bits",
         WithItem(R"({"explainId":123456789012345678901234567890})"),
         "integer out of 32-bit range",
         "integer out of 32-bit range",
         {}},
        {"numeric text above 32 bits",
         WithItem(R"({"explainId":"4294967296"})"),
         "integer out of 32-bit range",
         "expected integer, found text",
         {}},
        {"null text and list stay null", WithItem(R"({"name":null,"audioText":null})"), "", "",
         [](const Entities::Root& r) {
             EXPECT_FALSE(ItemOf(r).name.has_value());
             EXPECT_FALSE(ItemOf(r).audioText.has_value());
         }},
        {"empty text and list are not null", WithItem(R"({"name":"","audioText":[]})"), "", "",
         [](const Entities::Root& r) {
             EXPECT_EQ(ItemOf(r).name, "");
             EXPECT_EQ(ItemOf(r).audioText, std::vector<std::string>{});
         }},
        {"number inside a text list", WithItem(R"({"audioText":["第一段",7]})"), "",
         at + "audioText[1]: expected text, found number",
         [](const Entities::Root& r) {
             // The exact matching must fail for this row, so this runs for the converting result,
             // where the number 7 has become text.
             EXPECT_EQ(ItemOf(r).audioText, (std::vector<std::string>{"第一段", "7"}));
         }},
        {"null inside a text list",
         WithItem(R"({"audioText":["a",null]})"),
         at + "audioText[1]: expected text, found null",
         at + "audioText[1]: expected text, found null",
         {}},
        {"text for a list",
         WithItem(R"({"audioText":"一段"})"),
         at + "audioText: expected list, found text",
         at + "audioText: expected list, found text",
         {}},
        {"object for text",
         WithItem(R"({"name":{"zh":"熊猫"}})"),
         at + "name: expected text, found object",
         at + "name: expected text, found object",
         {}},
        {"boolean for text",
         WithItem(R"({"name":true})"),
         "expected text, found boolean",
         "expected text, found boolean",
         {}},
        {"escapes are decoded", WithItem(R"({"name":"a\"b\\\u4e2d\n\ud83c\udf0d"})"), "", "",
         [](const Entities::Root& r) { EXPECT_EQ(ItemOf(r).name, "a\"b\\中\n🌍"); }},
        {"unknown keys are ignored at any depth", WithItem(R"({"extra":{"deep":[1,{"x":null}],"t":true},"name":"n"})"),
         "", "", [](const Entities::Root& r) { EXPECT_EQ(ItemOf(r).name, "n"); }},
        {"an ignored value must still be JSON",
         WithItem(R"({"extra":[1,tru],"name":"n"})"),
         at + "extra[1]: not valid JSON",
         at + "extra[1]: not valid JSON",
         {}},
        {"an ignored number must still be JSON",
         WithItem(R"({"extra":01})"),
         at + "extra: not valid JSON",
         at + "extra: not valid JSON",
         {}},
        {"the last of repeated keys wins", WithItem(R"({"name":"a","name":"b"})"), "", "",
         [](const Entities::Root& r) { EXPECT_EQ(ItemOf(r).name, "b"); }},
        {"boolean text", R"({"success":"TRUE"})", "", "success: expected boolean, found text",
         [](const Entities::Root& r) { EXPECT_TRUE(r.success); }},
        {"other text for boolean",
         R"({"success":"yes"})",
         "success: expected boolean, found text \"yes\"",
         "success: expected boolean, found text",
         {}},
        {"null for boolean",
         R"({"success":null})",
         "success: expected boolean, found null",
         "success: expected boolean, found null",
         {}},
        {"object for a list",
         R"({"content":{}})",
         "content: expected list, found object",
         "content: expected list, found object",
         {}},
        {"array where a record is expected",
         R"({"content":[{"allData":[[]]}]})",
         "content[0].allData[0]: expected object, found array",
         "content[0].allData[0]: expected object, found array",
         {}},
        {"null where a record is expected",
         R"({"content":[null]})",
         "content[0]: expected object, found null",
         "content[0]: expected object, found null",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto converting = DecodeConverting<Entities::Root>(c.json);
        auto exact = DecodeExact<Entities::Root>(c.json);
        for (auto [result, expected] : {std::pair{&converting, &c.convertingError}, std::pair{&exact, &c.exactError}}) {
            if (expected->empty()) {
                ASSERT_TRUE(result->Ok()) << result->Error();
                // Rows without a check carry an empty std::function, and calling that would throw.
                if (c.check) c.check(result->Value());
            } else {
                ASSERT_FALSE(result->Ok());
                EXPECT_NE(result->Error().find(*expected), std::string::npos) << result->Error();
            }
        }
    }
}

TEST(ContentDecoder, TextThatIsNotAJsonObjectFails) {
    // Two groups of rows: text that is not JSON, including cut-off objects, bytes that are not
    // UTF-8 and a second value after the first, and valid JSON whose top-level value is not an
    // object, where the error names the kind found. The bad escape is reported with the key it
    // stands under.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "not valid JSON"},
        {"   ", "not valid JSON"},
        {"{", "not valid JSON"},
        {R"({"state":200,})", "not valid JSON"},
        {R"({"state":200 "message":"x"})", "not valid JSON"},
        {R"({'state':200})", "not valid JSON"},
        {R"({"message":"open)", "not valid JSON"},
        {R"({"message":"bad \x escape"})", "message: not valid JSON"},
        {"{\"message\":\"\xff\xfe\"}", "not valid JSON"},
        {R"({"state":200} {"state":200})", "not valid JSON"},
        {R"({"state":200}})", "not valid JSON"},
        {R"({"content":[{"id":1})", "not valid JSON"},
        {"<html>502 Bad Gateway</html>", "not valid JSON"},
        {"[]", "expected object, found array"},
        {"null", "expected object, found null"},
        {"200", "expected object, found number"},
        {R"("text")", "expected object, found text"},
    };
    for (const auto& [json, expected] : cases) {
        for (auto matching : {TypeMatching::Converting, TypeMatching::Exact}) {
            auto result = Decode<Entities::Root>(json, matching);
            ASSERT_FALSE(result.Ok()) << json;
            EXPECT_NE(result.Error().find(expected), std::string::npos) << json << " -> " << result.Error();
        }
    }
}

TEST(ContentDecoder, MissingKeysLeaveDefaultsAndAByteOrderMarkIsSkipped) {
    // With no keys to read, a decoded record equals a default-constructed one, and blanks in and
    // around the braces change nothing.
    EXPECT_EQ(DecodeOrFail<Entities::Root>("{}", TypeMatching::Exact), Entities::Root{});
    EXPECT_EQ(DecodeOrFail<Entities::AllData>(" { } ", TypeMatching::Exact), Entities::AllData{});
    // EF BB BF is the UTF-8 byte order mark. A hex escape takes in all hex digits that follow, so
    // a letter from a to f directly after the last one would become part of it; the brace does
    // not.
    auto root = DecodeOrFail<Entities::Root>("\xEF\xBB\xBF{\"state\":200,\"message\":\"\"}", TypeMatching::Exact);
    EXPECT_EQ(root.state, 200);
    EXPECT_EQ(root.message, "");
    EXPECT_FALSE(root.content.has_value());
    EXPECT_FALSE(root.success);
}

// The per-document parsers differ only in strictness and top-level record.
TEST(ContentDecoder, DocumentParsers) {
    // One text for two parsers: lat is a number, so GetKNConfig, which converts, reads it as the
    // text 40.43, and GetSCConfig, which matches exactly, refuses it.
    const std::string numericLatitude = WithItem(R"({"name":"长城","lat":40.43,"lng":"116.57"})");
    auto knowledge = GetKNConfig(numericLatitude);
    ASSERT_TRUE(knowledge.Ok()) << knowledge.Error();
    EXPECT_EQ(ItemOf(*knowledge).lat, "40.43");
    auto scenic = GetSCConfig(numericLatitude);
    ASSERT_FALSE(scenic.Ok());
    EXPECT_EQ(scenic.Error(), "content[1].allData[0].lat: expected text, found number");

    // Converts in both directions: the text "200" becomes the number 200, and the number 330
    // becomes the text "330".
    auto list3D = Get3DConfig(R"({"state":"200","content":[{"name":"埃菲尔铁塔","altitude":330}]})");
    ASSERT_TRUE(list3D.Ok()) << list3D.Error();
    EXPECT_EQ(list3D->state, 200);
    EXPECT_EQ(list3D->content->at(0).altitude, "330");

    auto lines = GetLineConfig(R"({"content":[{"id":"3","state":0,"intro":12,"allData":[{"id":1,"duration":"40"}]}]})");
    ASSERT_TRUE(lines.Ok()) << lines.Error();
    EXPECT_EQ(lines->content->at(0).id, 3);
    EXPECT_EQ(lines->content->at(0).state, 0);
    EXPECT_EQ(lines->content->at(0).intro, "12");
    EXPECT_EQ(lines->content->at(0).allData->at(0).duration, 40);

    auto moon = GetMoonConfig(kMoonDocument);
    ASSERT_TRUE(moon.Ok()) << moon.Error();
    EXPECT_EQ(moon->name, "月球");
    EXPECT_EQ(moon->explainId, 9001);
    // The Moon's parser looks for its keys at the top level. Here they lie under content, which it
    // skips as an unknown key, so the call succeeds with a default record. Ok() is therefore no
    // sign that the Moon's data was found.
    auto nested = GetMoonConfig(R"({"state":200,"message":"成功","content":{"name":"月球","explainId":9001}})");
    ASSERT_TRUE(nested.Ok()) << nested.Error();
    EXPECT_EQ(*nested, Entities::Moon{});
    // The Moon is matched exactly, so a number for altitude fails the whole document.
    auto numericAltitude = GetMoonConfig(R"({"state":200,"name":"月球","altitude":384400})");
    ASSERT_FALSE(numericAltitude.Ok());
    EXPECT_EQ(numericAltitude.Error(), "altitude: expected text, found number");
}

// The decoder keeps what the document holds; which categories are read is the consumers' choice.
TEST(ContentDecoder, KnowledgeCategoriesKeepBothListsWhereverTheyStand) {
    // The first category has an empty country list and a filled item list, the second the other
    // way round. Both must come through as given, with no choice made by position or id.
    auto root = GetKNConfig(std::string(R"({"content":[{"id":1,"allCountryData":[],"allData":[)") + kItem +
                            R"(]},{"id":2,"allCountryData":[{"countryCategory":"欧洲"}],"allData":[]}]})");
    ASSERT_TRUE(root.Ok()) << root.Error();
    ASSERT_EQ(root->content->size(), 2u);
    EXPECT_EQ(root->content->at(0).allData->at(0).name, "大熊猫");
    EXPECT_EQ(root->content->at(1).allCountryData->at(0).countryCategory, "欧洲");
    EXPECT_FALSE(root->content->at(1).allCountryData->at(0).countryList.has_value());
}

}  // namespace
