#pragma once
// Places points on the globe model. The conversion is the same arithmetic as
// EarthExtention::Conversion with the longitude passed first.
#include "engine/core/Math.h"

class EarthPoints {
public:
    engine::Vector3 Conversion(float lng, float lat);
};
