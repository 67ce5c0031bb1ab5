// The Moon: its picture lit by the Sun alone, from "_SunDir" (world space, towards the Sun),
// which the Moon's phase sets; the dark part keeps a trace of earthshine so its disc still reads.
#pragma queue Geometry
#pragma property _MainTex white
#pragma property _Color (1,1,1,1)
#pragma property _SunDir (1,0,0,0)
#pragma property _SunColor (1.05,1.04,1.0,1)
#pragma property _Earthshine 0.07

#include "Common/NormalVertex.glsl"

#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _SunDir;
uniform vec4 _SunColor;
uniform float _Earthshine;
out vec4 fragColor;
void main() {
    vec3 n = normalize(v_normal);
    float d = dot(n, normalize(_SunDir.xyz));
    // No atmosphere: a sharp edge, softened only by a pixel's width.
    vec3 light = vec3(_Earthshine) + _SunColor.rgb * smoothstep(-0.02, 0.08, d) * max(d, 0.08);
    vec4 base = texture(_MainTex, v_uv) * _Color;
    fragColor = vec4(base.rgb * light, base.a);
}
#endif
