#pragma once
// Where the Sun and the Moon stand for a moment in time, to the accuracy a picture of the
// Earth needs (a small fraction of a degree over this century): the NOAA solar calculator's
// formulas for the Sun, the low-precision lunar terms for the Moon's phase.
//
// Times are seconds since 1970-01-01 00:00 UTC. Longitudes are degrees east in [-180, 180).
#include <optional>
#include <string_view>

#include "engine/core/Math.h"

struct SunPlace {
    double declination = 0;  // degrees north: the latitude where the Sun stands overhead
    double subsolarLongitude = 0;
    double equationOfTime = 0;  // minutes the sundial runs ahead of mean time
};

struct MoonLook {
    double phaseAngle = 0;           // degrees, Sun-Moon-Earth: 0 full, 180 new
    double illuminatedFraction = 0;  // of the disc, 0 new to 1 full
    double ageDays = 0;              // since the last new Moon
    bool waxing = true;              // lit on the right as seen from the north
};

class SolarPosition {
public:
    SolarPosition() = delete;

    static SunPlace Sun(double unixSeconds);
    static MoonLook Moon(double unixSeconds);

    // The Sun's direction seen from the Earth's centre in the globe model's own frame (Y north,
    // longitude 0 on +X, +90 on +Z), unit length: the frame the surface picture is laid in.
    static engine::Vector3 SunDirectionInGlobe(double unixSeconds);

    // Sunrise (minutes after 00:00 UTC of the given UTC day) at a place, with the standard
    // 0.833 degree allowance for refraction and the Sun's radius; none in polar day or night.
    static std::optional<double> SunriseMinutesUtc(int year, int month, int day, double latitude, double longitude);

    // Seconds since 1970 for a UTC calendar time (the proleptic Gregorian calendar).
    static double UnixSeconds(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);

    // The moment the sky shows: the fixed time of the view's settings when one is set, else
    // the system clock.
    static double Now();
};
