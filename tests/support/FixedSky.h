#pragma once
// The sky at a fixed moment for tests that look at the globe: without one the Sun stands where
// the clock puts it and what a probe sees changes with the hour the tests run. At this moment
// the Sun stands over 18 E, 10 N: with the globe at its test turn (local Y -180) the light
// comes from the camera's left, a little from above and in front, as the tests' probes expect.
#include "app/main/ViewSettings.h"

namespace globe_test {

inline void FixSky() {
    ViewSettings::Current().hasTime = true;
    ViewSettings::Current().time = *ViewSettings::ParseTime("2027-04-16T10:48:00Z");
}

}  // namespace globe_test
