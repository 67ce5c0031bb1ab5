// The globe while no near picture shows ("_blend" 0 or no "_SecondTex"): "Globe" without the
// near picture's lookup, the same properties, so a material switches between the two freely.
#pragma queue Geometry
#pragma property _MainTex white
#pragma property _SecondTex white
#pragma property _MaskMap black
#pragma property _blend 0
#pragma property _Color (1,1,1,1)
#pragma property _NightMap black
#pragma property _NightColor (1,0.86,0.6,0)
#pragma property _NightSoftness 0.15

#include "Common/GlobeSurface.glsl"
