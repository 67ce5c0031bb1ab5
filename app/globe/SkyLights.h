#pragma once
// The real sky over the globe. SunLight turns the scene's sun so that it shines on the globe
// from where the Sun stands at the moment shown (the fixed time of the settings, else the
// clock): the day side, the night side's city lights and the line between them are where they
// are on the Earth, and they turn with the globe. MoonPhase lights the Moon for its real age.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace engine {
class SceneObject;
}

class SunLight : public engine::Behaviour {
public:
    engine::Ref<engine::SceneObject> earth;  // the globe model the sun lights
    // Seconds between looks at the clock: the Sun moves a quarter of a degree a minute, so
    // this keeps the light true without touching it every frame.
    float refreshSeconds = 30;

    void Awake() override;
    void LateUpdate() override;

    // Towards the Sun in the globe model's own frame (unit length).
    engine::Vector3 sunInGlobe() const { return _sunInGlobe; }
    // The moment the light shows, seconds since 1970 UTC.
    double shownTime() const { return _shownTime; }

private:
    void Refresh();

    engine::Quaternion _authored;  // the scene's own angle, kept while the globe is away
    engine::Vector3 _sunInGlobe{1, 0, 0};
    double _shownTime = 0;
    float _sinceRefresh = 0;
};

class MoonPhase : public engine::Behaviour {
public:
    float refreshSeconds = 60;

    void Awake() override;
    void LateUpdate() override;

    double illuminatedFraction() const { return _fraction; }
    bool waxing() const { return _waxing; }

private:
    void Refresh();

    double _phaseAngle = 90;  // degrees, Sun-Moon-Earth
    double _fraction = 0.5;
    bool _waxing = true;
    float _sinceRefresh = 0;
    engine::Vector4 _lastSent;
};
