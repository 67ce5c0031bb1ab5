/*
 * Checks the globe's static helpers: coordinate conversion, marker lifting, number and text
 * formatting, label fitting, country lookup and the download log line. Most tests run a table of
 * inputs with hand-worked results through one helper. The text cases mix ASCII with multi-byte
 * characters, so counting bytes instead of characters would fail them. The country source is the
 * one piece of state installed into the helpers, and the test that installs it also removes it, so
 * other tests do not see it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/content/Entities.h"
#include "app/globe/EarthExtention.h"
#include "app/globe/EarthPoints.h"
#include "engine/core/DownloadStatus.h"
#include "engine/core/Log.h"
#include "engine/core/TextLabel.h"

using engine::Vector2;
using engine::Vector3;

namespace {

// Compares each component by absolute difference. At the globe's radius of 10 neighbouring floats
// lie about 1e-6 apart, so the default tolerance allows roughly ten rounding steps.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(EarthExtention, ConversionPutsLongitudeZeroOnXAndEastOnZ) {
    struct Case {
        float lng, lat;
        Vector3 expected;
    };
    // At longitude 45 and latitude 30 the horizontal part 10 * cos 30 splits equally between X and
    // Z, about 6.124 each, while Y is 10 * sin 30 = 5.
    const double c = 10.0 * std::cos(M_PI / 6) * std::cos(M_PI / 4);
    const Case cases[] = {
        {0, 0, {10, 0, 0}},
        {90, 0, {0, 0, 10}},
        {0, 90, {0, 10, 0}},
        {0, -90, {0, -10, 0}},
        {-90, 0, {0, 0, -10}},
        {180, 0, {-10, 0, 0}},
        {-180, 0, {-10, 0, 0}},
        {45, 30, {float(c), 5, float(c)}},
        {116.4f,
         39.9f,
         {float(10 * std::cos(39.9 * M_PI / 180) * std::cos(116.4 * M_PI / 180)),
          float(10 * std::sin(39.9 * M_PI / 180)),
          float(10 * std::cos(39.9 * M_PI / 180) * std::sin(116.4 * M_PI / 180))}},
    };
    EarthPoints points;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "lng " << k.lng << " lat " << k.lat);
        Vector3 v = EarthExtention::Conversion({k.lng, k.lat});
        ExpectNear(v, k.expected);
        EXPECT_NEAR(v.magnitude(), 10.0f, 1e-5f);
        // The instance copy takes the longitude first and must agree to the bit.
        Vector3 p = points.Conversion(k.lng, k.lat);
        EXPECT_EQ(p.x, v.x);
        EXPECT_EQ(p.y, v.y);
        EXPECT_EQ(p.z, v.z);
    }
    // Checked exactly, because both cosines are 1 here and no rounding is excused; the tolerance
    // used above would hide a small drift.
    EXPECT_EQ(EarthExtention::Conversion({0, 0}).x, 10.0f);
}

TEST(EarthExtention, ToExtendPosLiftsAlongTheRadius) {
    ExpectNear(EarthExtention::ToExtendPos({10, 0, 0}), {10.11f, 0, 0});
    // The lift is a fixed 0.11 added to the length, not a scale tied to radius 10: length 5
    // becomes 5.11, giving about (3.066, 4.088, 0).
    ExpectNear(EarthExtention::ToExtendPos({3, 4, 0}), {3 * 5.11f / 5, 4 * 5.11f / 5, 0});
    Vector3 marker = EarthExtention::ToExtendPos(EarthExtention::Conversion({120, -30}));
    EXPECT_NEAR(marker.magnitude(), 10.11f, 1e-5f);
    // A vector this short has no usable direction, so the result must be exactly zero rather than
    // a point 0.11 away from the centre.
    for (Vector3 tiny : {Vector3{0, 0, 0}, Vector3{0, 0, 0.000005f}}) {
        Vector3 v = EarthExtention::ToExtendPos(tiny);
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
}

TEST(EarthExtention, Remap) {
    EXPECT_FLOAT_EQ(EarthExtention::Remap(5, 0, 10, 100, 200), 150);
    EXPECT_FLOAT_EQ(EarthExtention::Remap(20, 0, 10, 100, 200), 300);  // not clamped
    // A reversed source range works too: (2 - 10) / (0 - 10) = 0.8.
    EXPECT_FLOAT_EQ(EarthExtention::Remap(2, 10, 0, 0, 1), 0.8f);
    // Without a target range the result is the plain fraction, here (7.5 - 5) / 5, and it is not
    // clamped either: 0 gives -1.
    EXPECT_FLOAT_EQ(EarthExtention::Remap(7.5f, 5, 10), 0.5f);
    EXPECT_FLOAT_EQ(EarthExtention::Remap(0, 5, 10), -1);
}

TEST(EarthExtention, GetFormatTime) {
    // Fractions of a second are dropped, not rounded, and the hours field appears only from 3600
    // s, widening past two digits when needed. The last case stops at 2147483647 s, the largest
    // 32-bit int: 596523 h, 14 min, 7 s.
    const std::pair<float, const char*> cases[] = {
        {0, "00:00"},          {59.9f, "00:59"},      {61, "01:01"},           {3599.99f, "59:59"}, {3600, "01:00:00"},
        {3661.5f, "01:01:01"}, {360000, "100:00:00"}, {1e12f, "596523:14:07"},  // saturates instead of overflowing
    };
    for (auto [s, text] : cases) EXPECT_EQ(EarthExtention::GetFormatTime(s), text) << s;
}

TEST(EarthExtention, ToOmitStringCountsCharacters) {
    struct Case {
        const char* s;
        int len;
        const char* expected;
    };
    // The ellipsis is added only when something was cut and does not count towards the length. A
    // negative length acts as 0. In the last case four characters take nine bytes, so a cut by
    // bytes would split the emoji.
    const Case cases[] = {
        {"abcdef", 3, "abc..."},
        {"abc", 3, "abc"},
        {"abc", 5, "abc"},
        {"", 0, ""},
        {"abc", 0, "..."},
        {"abc", -1, "..."},
        {"中华人民共和国", 2, "中华..."},
        {"中华", 2, "中华"},
        {"a中b😀c", 4, "a中b😀..."},
    };
    for (const Case& c : cases) EXPECT_EQ(EarthExtention::ToOmitString(c.s, c.len), c.expected) << c.s;
}

TEST(EarthExtention, To1String) {
    using List = std::vector<std::string>;
    EXPECT_EQ(EarthExtention::To1String(List{}), "");
    EXPECT_EQ(EarthExtention::To1String(std::optional<List>{}), "");
    EXPECT_EQ(EarthExtention::To1String(List{"一"}), "一");
    EXPECT_EQ(EarthExtention::To1String(std::optional<List>{List{"a", "b", "c"}}), "a\nb\nc");
    // An empty element keeps its place between two separators instead of being skipped.
    EXPECT_EQ(EarthExtention::To1String(List{"a", "", "c"}, ", "), "a, , c");
    EXPECT_EQ(EarthExtention::To1String(List{"x"}, "|"), "x");
    EXPECT_EQ(EarthExtention::To1String(std::optional<List>{}, "|"), "");
}

// Measures like a monospaced font: every character 10 units wide.
class FakeLabel : public engine::ITextLabel {
public:
    void SetText(std::string text) override {
        _text = std::move(text);
        ++sets;
    }
    const std::string& GetText() const override { return _text; }
    float GetPreferredWidth() override {
        float chars = 0;
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character
        // counts once: "中华..." is 9 bytes but measures 50.
        for (unsigned char c : _text)
            if ((c & 0xC0) != 0x80) ++chars;
        return chars * 10;
    }
    // Counts the writes, which lets the test put a bound on the shortening loop.
    int sets = 0;

private:
    std::string _text;
};

TEST(EarthExtention, SetTextShortensUntilItFits) {
    struct Case {
        const char* text;
        float width;
        const char* shown;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A width equal to the limit still fits. With 79 units "abcde..." would need 80, so "abcd..."
    // at 70 is shown. NaN makes every ordering comparison false, so a loop asking only whether the
    // text is wider than the limit would leave the full text standing.
    const Case cases[] = {
        {"abc", 30, "abc"},           // fits as it is
        {"abcdefgh", 50, "ab..."},    // shortened one character at a time
        {"abcdefgh", 79, "abcd..."},  // "abcdefgh" itself (80) is a hair too wide
        {"中华人民共和国", 55, "中华..."},
        {"abcdefgh", 20, "..."},  // even the ellipsis alone is too wide: the loop still ends
        {"a", 5, "..."},
        {"", -1, "..."},
        {"abcdefgh", nan, "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " in " << c.width);
        FakeLabel label;
        EarthExtention::SetText(&label, c.text, c.width);
        EXPECT_EQ(label.GetText(), c.shown);
        // Eight characters need at most nine writes: the full text, then seven letters down to
        // none before the ellipsis.
        EXPECT_LE(label.sets, 10);
    }
    // Passes simply by returning: a null label must be tolerated.
    EarthExtention::SetText(nullptr, "abc", 10);
}

Entities::CountryList Country(const char* name, std::optional<std::string> modelUrl) {
    Entities::CountryList c;
    c.name = name;
    c.modelUrl = std::move(modelUrl);
    return c;
}

TEST(EarthExtention, GetCountryListReturnsTheFirstMatchInGroupOrder) {
    Entities::Root root;
    EXPECT_EQ(EarthExtention::GetCountryList(root, "m1"), nullptr);

    // "shared" occurs in this group and again in the European one, so the lookup result shows
    // which group is searched first.
    Entities::AllCountryData asia{"亚洲", std::vector{Country("中国", "m1"), Country("日本", "shared")}};
    // A group without a country list must be stepped over; "m3" is found only if the search
    // continues past it.
    Entities::AllCountryData empty{"南极洲", std::nullopt};
    Entities::AllCountryData europe{
        "欧洲", std::vector{Country("法国", "shared"), Country("无模型", std::nullopt), Country("德国", "m3")}};
    Entities::Content knowledge;
    knowledge.allCountryData = std::vector{asia, empty, europe};
    Entities::Content second;
    second.allCountryData = std::vector{Entities::AllCountryData{"x", std::vector{Country("其他", "m4")}}};
    root.content = std::vector{knowledge, second};

    // Keeps a failed lookup ("none") distinct from a record that has no name ("?").
    auto nameOf = [&](std::string_view key) -> std::string {
        const Entities::CountryList* c = EarthExtention::GetCountryList(root, key);
        return c ? c->name.value_or("?") : "none";
    };
    EXPECT_EQ(nameOf("shared"), "日本");
    EXPECT_EQ(nameOf("m3"), "德国");
    EXPECT_EQ(nameOf("m1"), "中国");
    EXPECT_EQ(nameOf("M1"), "none");  // exact, case-sensitive
    EXPECT_EQ(nameOf(""), "none");    // a country without a model never matches
    EXPECT_EQ(nameOf("m4"), "none");  // only the first category holds the countries
    // The result points into the records, not at a copy.
    EXPECT_EQ(EarthExtention::GetCountryList(root, "m3"), &(*(*root.content)[0].allCountryData)[2].countryList->at(2));
}

TEST(EarthExtention, GetCountryListReadsTheInstalledKnowledgeRecords) {
    // Holds only while no source is installed, which is why the test clears its own at the end.
    EXPECT_EQ(EarthExtention::GetCountryList("m1"), nullptr) << "no source installed";

    Entities::Root records;
    Entities::Content knowledge;
    knowledge.allCountryData = std::vector{Entities::AllCountryData{"亚洲", std::vector{Country("中国", "m1")}}};
    records.content = std::vector{knowledge};
    const Entities::Root* current = nullptr;
    // The source is asked on each lookup, not once at installation: changing the captured pointer
    // below is enough to make the records visible.
    EarthExtention::SetKnowledgeRecords([&current] { return current; });
    EXPECT_EQ(EarthExtention::GetCountryList("m1"), nullptr) << "a source without records yet";
    current = &records;
    EXPECT_EQ(EarthExtention::GetCountryList("m1"),
              &records.content->front().allCountryData->front().countryList->front());
    EXPECT_EQ(EarthExtention::GetCountryList("m2"), nullptr);
    // The lambda refers to a local variable, so it has to be removed before the test returns.
    EarthExtention::SetKnowledgeRecords({});
    EXPECT_EQ(EarthExtention::GetCountryList("m1"), nullptr);
}

TEST(EarthExtention, PrintDownloadWritesOneLine) {
    struct Case {
        engine::DownloadStatus ds;
        const char* line;
    };
    // With a total of 0 there is nothing to divide by, so the flag decides between 1 and 0. The
    // ratio prints seven significant digits, and the 5000000000 case needs byte counts wider than
    // 32 bits.
    const Case cases[] = {
        {{200, 100, false}, "globe:总字节数：200,已下载：100,0.5"},
        {{0, 0, true}, "globe:总字节数：0,已下载：0,1"},
        {{0, 0, false}, "globe:总字节数：0,已下载：0,0"},
        {{3, 1, false}, "globe:总字节数：3,已下载：1,0.3333333"},
        {{5000000000, 5000000000, true}, "globe:总字节数：5000000000,已下载：5000000000,1"},
    };
    for (const Case& c : cases) {
        engine::LogCapture log;
        EarthExtention::PrintDownload(c.ds, "globe");
        // Asserted rather than expected, since the lines below index the first record.
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].level, engine::LogLevel::Info);
        EXPECT_EQ(log.Records()[0].text, c.line);
    }
}

}  // namespace
