// The globe: the far picture "_MainTex" blended towards the near picture "_SecondTex" by
// "_blend" (only when a near picture is set), water glint where the land mask "_MaskMap" is dark (land 1, water 0), and
// Lambert shading from the directional lights. The city lights "_NightMap" show where no light
// reaches, tinted by "_NightColor" and only while its alpha is above zero (Common/NightLights.glsl).
// While no near picture shows, the globe draws with "Globe/Far" (GlobeSurface).
#pragma queue Geometry
#pragma property _MainTex white
#pragma property _SecondTex white
#pragma property _MaskMap black
#pragma property _blend 0
#pragma property _Color (1,1,1,1)
#pragma property _NightMap black
#pragma property _NightColor (1,0.86,0.6,0)
#pragma property _NightSoftness 0.15

#define GLOBE_NEAR_PICTURE
#include "Common/GlobeSurface.glsl"
