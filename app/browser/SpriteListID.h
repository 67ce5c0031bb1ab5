#pragma once
// The tag on the category browser's globe markers: the list a marker belongs to (0 for the
// featured places, the list id of a category for the highlight marker).
#include "engine/core/Component.h"

struct SpriteListID : engine::Behaviour {
    int ListID = 0;
};
