// The globe with an atmosphere rim: like Globe, plus "_RimColor" towards the silhouette,
// sharpened by "_RimPower".
#pragma queue Geometry
#pragma property _MainTex white
#pragma property _SecondTex white
#pragma property _blend 0
#pragma property _Color (1,1,1,1)
#pragma property _RimColor (0.37,0.67,0.99,1)
#pragma property _RimPower 5.67

#include "Common/SurfaceVertex.glsl"

#ifdef FRAGMENT
#include "Common/SurfaceLight.glsl"
uniform sampler2D _MainTex;
uniform sampler2D _SecondTex;
uniform vec4 _SecondTex_TexelSize;
uniform float _blend;
uniform vec4 _Color;
uniform vec4 _RimColor;
uniform float _RimPower;
out vec4 fragColor;
void main() {
    vec3 n = normalize(v_normal);
    float t = _SecondTex_TexelSize.z > 1.0 ? clamp(_blend, 0.0, 1.0) : 0.0;
    vec4 base = mix(texture(_MainTex, v_uv), texture(_SecondTex, v_uv), t) * _Color;
    float rim = pow(1.0 - clamp(dot(normalize(u_CameraPos - v_world), n), 0.0, 1.0), _RimPower);
    fragColor = vec4(base.rgb * SurfaceLight(n) + _RimColor.rgb * rim, base.a);
}
#endif
