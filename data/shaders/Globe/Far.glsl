// The globe while no near picture shows ("_blend" 0 or no "_SecondTex"): "Globe" without the
// near picture's lookup (its properties are those of Common/GlobeSurface.glsl).

#include "Common/GlobeSurface.glsl"
