#include "app/globe/EarthClick.h"

#include "engine/scene/ComponentRegistry.h"

GLOBE_COMPONENT(EarthClick);
