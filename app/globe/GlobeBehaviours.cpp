#include "app/globe/GlobeBehaviours.h"

#include "engine/scene/ComponentRegistry.h"

GLOBE_COMPONENT(AutoRing);
GLOBE_COMPONENT(EarthControl);
GLOBE_COMPONENT(RotateSkybox);
GLOBE_COMPONENT(ClickRayCastHitControl);
