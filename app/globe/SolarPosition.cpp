#include "app/globe/SolarPosition.h"

#include <chrono>
#include <cmath>

#include "app/main/ViewSettings.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;

double Wrap360(double a) {
    a = std::fmod(a, 360.0);
    return a < 0 ? a + 360.0 : a;
}

double Wrap180(double a) {
    a = Wrap360(a + 180.0);
    return a - 180.0;
}

// Julian centuries since J2000.0 (2000-01-01 12:00 TT; the minute between TT and UTC moves
// the Sun by less than a hundredth of a degree).
double Centuries(double unixSeconds) {
    const double jd = unixSeconds / 86400.0 + 2440587.5;
    return (jd - 2451545.0) / 36525.0;
}

struct SunAngles {
    double declination;     // degrees
    double equationOfTime;  // minutes
};

SunAngles SunAt(double t) {
    const double l0 = Wrap360(280.46646 + t * (36000.76983 + t * 0.0003032));
    const double m = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double c = std::sin(m * kRad) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                     std::sin(2 * m * kRad) * (0.019993 - 0.000101 * t) + std::sin(3 * m * kRad) * 0.000289;
    const double omega = 125.04 - 1934.136 * t;
    const double apparent = l0 + c - 0.00569 - 0.00478 * std::sin(omega * kRad);
    const double meanObliquity = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    const double obliquity = meanObliquity + 0.00256 * std::cos(omega * kRad);
    const double declination = std::asin(std::sin(obliquity * kRad) * std::sin(apparent * kRad)) / kRad;
    const double y = std::pow(std::tan(obliquity * kRad / 2.0), 2);
    const double eot = y * std::sin(2 * l0 * kRad) - 2 * e * std::sin(m * kRad) +
                       4 * e * y * std::sin(m * kRad) * std::cos(2 * l0 * kRad) -
                       0.5 * y * y * std::sin(4 * l0 * kRad) - 1.25 * e * e * std::sin(2 * m * kRad);
    return {declination, 4.0 * eot / kRad};
}

}  // namespace

SunPlace SolarPosition::Sun(double unixSeconds) {
    const SunAngles a = SunAt(Centuries(unixSeconds));
    const double minutesOfDay = Wrap360(unixSeconds / 240.0) * 4.0;  // minutes since 00:00 UTC
    // Apparent noon is where the Sun stands overhead: 12:00 local solar time.
    return {a.declination, Wrap180((720.0 - minutesOfDay - a.equationOfTime) / 4.0), a.equationOfTime};
}

MoonLook SolarPosition::Moon(double unixSeconds) {
    const double t = Centuries(unixSeconds);
    const double d = Wrap360(297.8501921 + 445267.1114034 * t);  // mean elongation
    const double m = 357.5291092 + 35999.0502909 * t;            // the Sun's mean anomaly
    const double mp = 134.9633964 + 477198.8675055 * t;          // the Moon's mean anomaly
    double i = 180.0 - d - 6.289 * std::sin(mp * kRad) + 2.100 * std::sin(m * kRad) -
               1.274 * std::sin((2 * d - mp) * kRad) - 0.658 * std::sin(2 * d * kRad) -
               0.214 * std::sin(2 * mp * kRad) - 0.110 * std::sin(d * kRad);
    i = Wrap360(i);
    // The Moon moves away from the Sun (east of it in the evening sky) from new to full.
    const bool waxing = d < 180.0;
    if (i > 180.0) i = 360.0 - i;
    MoonLook out;
    out.phaseAngle = i;
    out.illuminatedFraction = (1.0 + std::cos(i * kRad)) / 2.0;
    out.waxing = waxing;
    out.ageDays = d / 360.0 * 29.530588853;
    return out;
}

engine::Vector3 SolarPosition::SunDirectionInGlobe(double unixSeconds) {
    const SunPlace s = Sun(unixSeconds);
    const double lat = s.declination * kRad, lng = s.subsolarLongitude * kRad;
    return engine::Vector3(float(std::cos(lat) * std::cos(lng)), float(std::sin(lat)),
                           float(std::cos(lat) * std::sin(lng)));
}

std::optional<double> SolarPosition::SunriseMinutesUtc(int year, int month, int day, double latitude,
                                                       double longitude) {
    // Two passes: the Sun's place at noon, then at the first estimate of sunrise.
    double rise = 720.0;
    const double midnight = UnixSeconds(year, month, day);
    for (int pass = 0; pass < 2; ++pass) {
        const SunAngles a = SunAt(Centuries(midnight + rise * 60.0));
        const double cosH = std::cos(90.833 * kRad) / (std::cos(latitude * kRad) * std::cos(a.declination * kRad)) -
                            std::tan(latitude * kRad) * std::tan(a.declination * kRad);
        if (cosH < -1.0 || cosH > 1.0) return std::nullopt;
        const double hourAngle = std::acos(cosH) / kRad;
        rise = 720.0 - 4.0 * (longitude + hourAngle) - a.equationOfTime;
    }
    return rise;
}

double SolarPosition::UnixSeconds(int year, int month, int day, int hour, int minute, double second) {
    // Days from 1970-01-01 in the proleptic Gregorian calendar, counted from 1 March so that
    // the leap day ends the year.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const double days = double(era) * 146097.0 + double(doe) - 719468.0;
    return days * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

double SolarPosition::Now() {
    const ViewSettings& s = ViewSettings::Current();
    if (s.hasTime) return s.time;
    using namespace std::chrono;
    return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}
