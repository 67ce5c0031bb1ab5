// The night side of the globe: the city lights "_BaseMap" on a thin shell, shown where no
// directional light reaches and faded out across the terminator.
#pragma queue Transparent
#pragma blend Alpha
#pragma zwrite Off
#pragma property _BaseMap black
#pragma property _Color (1,0.86,0.6,1)
#pragma property _Softness 0.15

#include "Common/NormalVertex.glsl"

#ifdef FRAGMENT
uniform sampler2D _BaseMap;
uniform vec4 _Color;
uniform float _Softness;
uniform int u_LightCount;
uniform vec4 u_LightDir[4];
out vec4 fragColor;
void main() {
    vec3 n = normalize(v_normal);
    float lit = -1.0;
    // All four slots, an unused one chosen away rather than left by a `break`: a loop of
    // constant length unrolls into straight code.
    for (int i = 0; i < 4; ++i) lit = max(lit, i < u_LightCount ? dot(n, u_LightDir[i].xyz) : -1.0);
    float dark = 1.0 - smoothstep(-_Softness, _Softness * 0.2, lit);
    vec3 lights = texture(_BaseMap, v_uv).rgb * _Color.rgb;
    float glow = max(lights.r, max(lights.g, lights.b));
    fragColor = vec4(lights, clamp(glow * 1.4, 0.0, 1.0) * dark * 0.95);
}
#endif
