#pragma once
// Registers the UI components with the scene loader, so that scene files can build UIs
// ({"type": "RectTransform", "anchorMin": [0, 0], ...}). Programs that load scenes call it
// once at start: the registrations live in a static library that nothing else would pull in.
namespace engine {
void RegisterUIComponents();
}
