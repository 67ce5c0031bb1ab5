#include "app/globe/EarthPoints.h"

#include "app/globe/EarthExtention.h"

engine::Vector3 EarthPoints::Conversion(float lng, float lat) {
    return EarthExtention::Conversion({lng, lat});
}
