#pragma once
// One travel route on the globe. The route animation (camera stops, polylines drawn vertex by
// vertex) builds on this; what exists now is what a tap on a stop and the route manager ask of
// a route: its id and whether any of its polylines is still drawing.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class EarthLine : public engine::Behaviour {
public:
    int32_t id = 0;  // the route record's id
    bool play = false;
    // One bit per polyline still drawing.
    uint64_t _lineBits = 0;

    // True when no polyline is still drawing, also when the animation never started.
    bool AllLineEnd() const { return _lineBits == 0; }
};
