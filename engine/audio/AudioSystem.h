#pragma once
// Gives a world its audio: an engine with its output, stepped once per frame by the frame
// clock (after the frame's web pump, so that a clip handed over by a download callback starts
// in the same frame).
//
//   auto audio = engine::InstallAudio(world, /*nullDevice=*/Application::isHeadless);
//
// With `nullDevice` false the SDL output is opened, and the null device stands in when none
// opens. The world's frame hook keeps the engine alive as long as the world; the returned
// pointer is for callers that want to look at it (the null device's capture, the volume).
// The "AudioSource" scene component is registered here too.
#include <memory>

#include "engine/audio/AudioEngine.h"

namespace engine {

class World;

std::shared_ptr<AudioEngine> InstallAudio(World& world, bool nullDevice);

}  // namespace engine
