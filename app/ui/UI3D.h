#pragma once
// The 3D mode panel: the model's name, the narration's current line in a bubble, play, language
// and back. UI3DAni is the loading overlay that shows while a model loads.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class UI3D : public engine::Behaviour {
public:
};

class UI3DAni : public engine::Behaviour {
public:
};
