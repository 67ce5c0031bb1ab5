#pragma once
// The stepping rules, shared by the manager and the handles. Not part of the public face.
#include "engine/tween/TweenData.h"

namespace engine::detail {

// One frame of a top-level tween: delay, start, loops, completion. The caller has checked the
// link and the pause and marks the tween busy.
void AdvanceTween(Tween& t, double dt);
// Kill now (the tween must not be busy).
void KillNow(Tween& t, bool complete);
void RestartNow(Tween& t);
bool LinkExpired(const Tween& t);
// Runs a deferred control call once the tween's step has returned.
void RunPending(Tween& t);

}  // namespace engine::detail
