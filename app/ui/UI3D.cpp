#include "app/ui/UI3D.h"

#include "engine/scene/ComponentRegistry.h"

GLOBE_COMPONENT(UI3D);
GLOBE_COMPONENT(UI3DAni);
