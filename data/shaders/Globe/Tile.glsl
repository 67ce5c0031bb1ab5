// A near-zoom tile of the globe's surface, on a patch cut from the globe's own sphere and drawn
// right after it: the same lighting and water glint as "Globe", faded in and out by the alpha of
// "_Color". Water is told from the tile's own colours (the near picture paints every water blue,
// far bluer than any land), so the glint follows the tile's sharp coasts, not the coarse mask.
// The globe's night lights show on it too: "_NightRect" (u, v, width, height) is where the tile
// lies in the globe's own texture coordinates, where "_NightMap" is read.
#pragma queue 2001
#pragma blend Alpha
#pragma zwrite Off
#pragma ztest LEqual
#pragma property _MainTex white
#pragma property _Color (1,1,1,1)
#pragma property _NightMap black
#pragma property _NightColor (1,0.86,0.6,0)
#pragma property _NightSoftness 0.15
#pragma property _NightRect (0,0,1,1)

#define SURFACE_DEPTH_NUDGE
#include "Common/SurfaceVertex.glsl"

#ifdef FRAGMENT
#include "Common/SurfaceLight.glsl"
#include "Common/NightLights.glsl"
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _NightRect;
out vec4 fragColor;
void main() {
    vec3 n = normalize(v_normal);
    vec3 base = texture(_MainTex, v_uv).rgb * _Color.rgb;
    float water = smoothstep(0.3, 0.5, base.b - base.r);
    vec3 color = base * SurfaceLight(n) + WaterGlint(n, water);
    fragColor = vec4(NightLights(color, n, _NightRect.xy + v_uv * _NightRect.zw), _Color.a);
}
#endif
