// The globe: the far picture "_MainTex" blended towards the near picture "_SecondTex" by
// "_blend" (only when a near picture is set), water glint where the land mask "_MaskMap" is dark (land 1, water 0), and
// Lambert shading from the directional lights. The city lights "_NightMap" show where no light
// reaches, tinted by "_NightColor" and only while its alpha is above zero (Common/NightLights.glsl).
// While no near picture shows, the globe draws with "Globe/Far" (GlobeSurface).

#define GLOBE_NEAR_PICTURE
#include "Common/GlobeSurface.glsl"
