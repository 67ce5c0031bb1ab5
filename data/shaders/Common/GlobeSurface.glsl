// The globe's surface, shared by "Globe" (which defines GLOBE_NEAR_PICTURE: the far picture
// "_MainTex" blended towards the near picture "_SecondTex" by "_blend") and "Globe/Far" (the far
// picture alone, while no near picture shows). A software rasterizer reads every texture a
// shader names, whichever way its branches go: the far view does not pay for the near picture.
// The same properties for both, so that a material switches between the two freely.
#pragma queue Geometry
#pragma property _MainTex white
#pragma property _SecondTex white
#pragma property _MaskMap black
#pragma property _blend 0
#pragma property _Color (1,1,1,1)
#pragma property _NightMap black
#pragma property _NightColor (1,0.86,0.6,0)
#pragma property _NightSoftness 0.15

#include "Common/SurfaceVertex.glsl"

#ifdef FRAGMENT
#include "Common/SurfaceLight.glsl"
#include "Common/NightLights.glsl"
uniform sampler2D _MainTex;
uniform sampler2D _MaskMap;
uniform vec4 _MaskMap_TexelSize;
uniform vec4 _Color;
#ifdef GLOBE_NEAR_PICTURE
uniform sampler2D _SecondTex;
uniform vec4 _SecondTex_TexelSize;
uniform float _blend;
#endif
out vec4 fragColor;
void main() {
    vec3 n = normalize(v_normal);
    vec4 base = texture(_MainTex, v_uv);
#ifdef GLOBE_NEAR_PICTURE
    // Unset pictures are 1x1: skip their lookups (the globe covers much of the screen).
    if (_SecondTex_TexelSize.z > 1.0 && _blend > 0.0) base = mix(base, texture(_SecondTex, v_uv), clamp(_blend, 0.0, 1.0));
#endif
    base *= _Color;
    vec3 color = base.rgb * SurfaceLight(n);
    if (_MaskMap_TexelSize.z > 1.0) color += WaterGlint(n, 1.0 - texture(_MaskMap, v_uv).r);
    fragColor = vec4(NightLights(color, n, v_uv), base.a);
}
#endif
