// The Sun's and the Moon's places against published almanac values, and the time setting.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/globe/EarthExtention.h"
#include "app/globe/SolarPosition.h"
#include "app/main/ViewSettings.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace {

// Gives the angle in degrees at the Earth's centre, by the spherical law of cosines. Longitude
// enters only through the cosine of a difference, so 179 and -179 count as two degrees apart.
double AngleBetween(double lat1, double lng1, double lat2, double lng2) {
    const double r = 3.14159265358979323846 / 180.0;
    const double c =
        std::sin(lat1 * r) * std::sin(lat2 * r) + std::cos(lat1 * r) * std::cos(lat2 * r) * std::cos((lng1 - lng2) * r);
    // For points that coincide, rounding can push the cosine just past 1, where acos gives NaN;
    // the clamp prevents that.
    return std::acos(std::fmin(1.0, std::fmax(-1.0, c))) / r;
}

// The equinox and the two solstices of 2024 (USNO), where the Sun stands over the equator or a
// tropic; the longitude is where it is apparent noon then, from the published equation of time.
TEST(SolarPosition, TheSubsolarPointIsWithinADegreeOfTheAlmanacs) {
    struct Case {
        const char* what;
        int y, mo, d, h, mi;
        double lat, lng;
    };
    // Times are UTC. The longitude is (720 - UTC minutes - equation of time) / 4: for March, (720
    // - 186 + 7.4) / 4 = 135.35.
    const Case cases[] = {
        {"March equinox 03:06 UTC, equation of time -7.4 min", 2024, 3, 20, 3, 6, 0.0, 135.35},
        {"June solstice 20:51 UTC, equation of time -1.6 min", 2024, 6, 20, 20, 51, 23.44, -132.35},
        {"December solstice 09:20 UTC, equation of time +1.7 min", 2024, 12, 21, 9, 20, -23.44, 39.58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double t = SolarPosition::UnixSeconds(c.y, c.mo, c.d, c.h, c.mi);
        const SunPlace s = SolarPosition::Sun(t);
        EXPECT_LT(AngleBetween(s.declination, s.subsolarLongitude, c.lat, c.lng), 1.0)
            << s.declination << ", " << s.subsolarLongitude;
        // Held much tighter than the combined angle, which would let a declination wrong by most
        // of a degree pass.
        EXPECT_NEAR(s.declination, c.lat, 0.05);
        // The direction handed to the light is that point in the globe's own frame.
        const engine::Vector3 dir = SolarPosition::SunDirectionInGlobe(t);
        // Conversion takes longitude first, the reverse of Case. The dot product below reads as a
        // cosine only for unit vectors, hence the division by Radius.
        const engine::Vector3 place = EarthExtention::Conversion({float(c.lng), float(c.lat)}) / EarthExtention::Radius;
        EXPECT_GT(engine::Vector3::Dot(dir, place), std::cos(1.0 * 3.14159265 / 180.0));
    }
}

// Published sunrise times (local time, standard or summer time as the city keeps it).
TEST(SolarPosition, SunriseMatchesPublishedTimesAndThePolarNightHasNone) {
    struct Case {
        const char* what;
        int y, mo, d;
        double lat, lng;
        double utcMinutes;  // after 00:00 UTC of that day; negative: the day before
    };
    // The date is the city's own. Beijing's 04:46 is 286 minutes, less 480 for UTC+8 gives -194,
    // which is 20:46 UTC on 20 June.
    const Case cases[] = {
        {"London, 21 Dec 2024, 08:04 GMT", 2024, 12, 21, 51.5074, -0.1278, 8 * 60 + 4},
        {"Beijing, 21 Jun 2024, 04:46 CST (UTC+8)", 2024, 6, 21, 39.9042, 116.4074, 4 * 60 + 46 - 8 * 60},
        {"Sydney, 21 Dec 2024, 05:41 AEDT (UTC+11)", 2024, 12, 21, -33.8688, 151.2093, 5 * 60 + 41 - 11 * 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<double> rise = SolarPosition::SunriseMinutesUtc(c.y, c.mo, c.d, c.lat, c.lng);
        ASSERT_TRUE(rise);
        EXPECT_NEAR(*rise, c.utcMinutes, 2.0);
    }
    // Sun never up and Sun never down both come back as an empty optional, so the result alone
    // does not tell them apart.
    EXPECT_FALSE(SolarPosition::SunriseMinutesUtc(2024, 12, 21, 78.22, 15.65)) << "Longyearbyen in polar night";
    EXPECT_FALSE(SolarPosition::SunriseMinutesUtc(2024, 6, 21, 78.22, 15.65)) << "and in the midnight sun";
}

// The Moon's phases of January 2024 (USNO): new on the 11th, first quarter on the 18th, full
// on the 25th, last quarter on 2 February.
TEST(SolarPosition, TheMoonsPhaseFollowsItsAge) {
    struct Case {
        const char* what;
        int mo, d, h, mi;
        double fraction;
        bool waxing;
    };
    const Case cases[] = {
        {"new 11 Jan 11:57", 1, 11, 11, 57, 0.0, true},
        {"first quarter 18 Jan 03:53", 1, 18, 3, 53, 0.5, true},
        {"full 25 Jan 17:54", 1, 25, 17, 54, 1.0, false},
        {"last quarter 2 Feb 23:18", 2, 2, 23, 18, 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MoonLook m = SolarPosition::Moon(SolarPosition::UnixSeconds(2024, c.mo, c.d, c.h, c.mi));
        EXPECT_NEAR(m.illuminatedFraction, c.fraction, 0.03);
        // The waxing flag flips at new and full Moon, where a small timing error could land on
        // either side, so only the two quarters are compared and the other rows' flags go unread.
        if (c.fraction > 0.05 && c.fraction < 0.95) {
            EXPECT_EQ(m.waxing, c.waxing);
        }
    }
    // Three days and three minutes after the new Moon of the table above, hence the expected age
    // of 3.0.
    const MoonLook crescent = SolarPosition::Moon(SolarPosition::UnixSeconds(2024, 1, 14, 12));
    EXPECT_NEAR(crescent.ageDays, 3.0, 0.6);
    EXPECT_TRUE(crescent.waxing);
    EXPECT_LT(crescent.illuminatedFraction, 0.25);
}

TEST(SolarPosition, TimesAreReadAsIso8601) {
    const double noonUtc = SolarPosition::UnixSeconds(2027, 1, 2, 12);
    struct Case {
        const char* text;
        double expected;
    };
    // The offset is subtracted to reach UTC: 07:30-0430 is 07:30 plus 4:30, so noon. A time
    // without an offset counts as UTC.
    const Case good[] = {
        {"2027-01-02T20:00:00+08:00", noonUtc},
        {"2027-01-02T12:00Z", noonUtc},
        {"2027-01-02 12:00:00", noonUtc},
        {"2027-01-02T12:00:00.25z", noonUtc + 0.25},
        {"2027-01-02T07:30-0430", noonUtc},
        {"2027-01-02T13:00+01", noonUtc},
        {"2024-02-29T00:00Z", SolarPosition::UnixSeconds(2024, 2, 29)},
        {"1970-01-01T00:00:00Z", 0.0},
    };
    for (const Case& c : good) {
        std::optional<double> t = ViewSettings::ParseTime(c.text);
        // Tests that a value is present, not that it is non-zero; the 1970 row rightly yields 0.0.
        ASSERT_TRUE(t) << c.text;
        EXPECT_DOUBLE_EQ(*t, c.expected) << c.text;
    }
    // Besides the empty text and the plain word, these cover missing parts, a one-digit month or
    // offset, values out of range, a leap day in a common year, a point with no digits after it,
    // and trailing text.
    for (const char* bad : {"", "now", "2027-01-02", "2027-01-02T12", "2027-1-02T12:00Z", "2023-02-29T00:00Z",
                            "2027-13-01T00:00Z", "2027-01-32T00:00Z", "2027-01-02T12:60Z", "2027-01-02T12:00+8",
                            "2027-01-02T12:00:00.Z", "2027-01-02T12:00Z junk"})
        EXPECT_FALSE(ViewSettings::ParseTime(bad)) << bad;
}

// Builds the writable, null-terminated argv that main would receive. The pointers lead into the
// strings in args, so args must not change afterwards, and a copied Args would still point into
// the original.
struct Args {
    explicit Args(std::vector<std::string> a) : args(std::move(a)) {
        for (auto& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        // Counts the strings alone, leaving out the closing null.
        argc = int(args.size());
    }
    std::vector<std::string> args;
    std::vector<char*> argv;
    int argc;
};

// The file's "time", the --time flag over it, and the clock when neither is set.
TEST(SolarPosition, TheTimeSettingAndFlagFixTheSkysMoment) {
    engine::Engine engine;
    fs::path dir = fs::path(GLOBE_TEST_BINARY_DIR) / "test-tmp" / "globe-sky-settings";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the settings are read.
    std::ofstream(dir / "globe.json") << R"({"time": "2027-01-02T20:00:00+08:00"})";
    std::ofstream(dir / "bad.json") << R"({"time": "tonight"})";
    std::string error;

    Args fileOnly({"globe", "--config", (dir / "globe.json").string()});
    ASSERT_TRUE(ViewSettings::TakeArgs(fileOnly.argc, fileOnly.argv.data(), error)) << error;
    ViewSettings::LoadCurrent();
    EXPECT_TRUE(ViewSettings::Current().hasTime);
    // 20:00 at +08:00 is 12:00 UTC. The exact match also needs Now to stand still at the set time
    // rather than run on from it.
    EXPECT_DOUBLE_EQ(SolarPosition::Now(), SolarPosition::UnixSeconds(2027, 1, 2, 12));

    Args flag({"globe", "--config", (dir / "globe.json").string(), "--time", "2027-06-01T00:00Z"});
    ASSERT_TRUE(ViewSettings::TakeArgs(flag.argc, flag.argv.data(), error)) << error;
    // TakeArgs removes the flags it knows together with their values, so five arguments shrink to
    // the program name.
    EXPECT_EQ(flag.argc, 1);
    ViewSettings::LoadCurrent();
    EXPECT_DOUBLE_EQ(SolarPosition::Now(), SolarPosition::UnixSeconds(2027, 6, 1));

    Args wrong({"globe", "--time", "tomorrow"});
    // A bad flag fails at once and is named in the error text, unlike a bad time in the file,
    // which surfaces only in LoadCurrent.
    EXPECT_FALSE(ViewSettings::TakeArgs(wrong.argc, wrong.argv.data(), error));
    EXPECT_NE(error.find("--time"), std::string::npos) << error;

    // Must exist before LoadCurrent runs below, to catch the error logged there.
    engine::LogCapture log;
    Args badFile({"globe", "--config", (dir / "bad.json").string()});
    ASSERT_TRUE(ViewSettings::TakeArgs(badFile.argc, badFile.argv.data(), error)) << error;
    ViewSettings::LoadCurrent();
    EXPECT_TRUE(log.ContainsError("\"time\""));
    // Also shows that the time from the earlier --time flag does not linger once a run comes
    // without it.
    EXPECT_FALSE(ViewSettings::Current().hasTime);
    const double clock = double(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    // The tolerance covers the clock's cut to whole seconds and the moment between the two
    // readings.
    EXPECT_NEAR(SolarPosition::Now(), clock, 5.0) << "no time set: the clock's";
}

}  // namespace
