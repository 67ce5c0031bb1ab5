#pragma once
// RenderTexture lives with the other textures.
#include "engine/render/Texture.h"
