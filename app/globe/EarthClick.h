#pragma once
// Turns a tap on the globe into what a child expects: the Moon opens the Moon, a route stop its
// explanation, a country shape or a marker its top card with a pulse, and a tap on empty space
// or the bare globe folds the side list away.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class EarthClick : public engine::Behaviour {
public:
};
