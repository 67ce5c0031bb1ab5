#include "app/globe/EarthLine.h"

#include "engine/scene/ComponentRegistry.h"

GLOBE_COMPONENT(EarthLine, FIELD(id));
