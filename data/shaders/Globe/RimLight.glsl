// The globe with an atmosphere rim: like Globe, plus "_RimColor" towards the silhouette,
// sharpened by "_RimPower".
#pragma queue Geometry
#pragma property _MainTex white
#pragma property _SecondTex white
#pragma property _blend 0
#pragma property _Color (1,1,1,1)
#pragma property _RimColor (0.37,0.67,0.99,1)
#pragma property _RimPower 5.67

#ifdef VERTEX
#define VARYING out
#else
#define VARYING in
#endif
VARYING vec2 v_uv;
VARYING vec3 v_normal;
VARYING vec3 v_world;

#ifdef VERTEX
in vec3 a_Position;
in vec3 a_Normal;
in vec2 a_TexCoord;
uniform mat4 u_Model;
uniform mat4 u_ViewProj;
uniform mat4 u_NormalMatrix;
void main() {
    vec4 w = u_Model * vec4(a_Position, 1.0);
    v_world = w.xyz;
    v_uv = a_TexCoord;
    v_normal = mat3(u_NormalMatrix) * a_Normal;
    gl_Position = u_ViewProj * w;
}
#endif

#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform sampler2D _SecondTex;
uniform vec4 _SecondTex_TexelSize;
uniform float _blend;
uniform vec4 _Color;
uniform vec4 _RimColor;
uniform float _RimPower;
uniform int u_LightCount;
uniform vec4 u_LightDir[4];
uniform vec4 u_LightColor[4];
uniform vec4 u_Ambient;
uniform vec3 u_CameraPos;
out vec4 fragColor;
void main() {
    vec3 n = normalize(v_normal);
    float t = _SecondTex_TexelSize.z > 1.0 ? clamp(_blend, 0.0, 1.0) : 0.0;
    vec4 base = mix(texture(_MainTex, v_uv), texture(_SecondTex, v_uv), t) * _Color;
    vec3 light = u_Ambient.rgb;
    for (int i = 0; i < 4; ++i) {
        if (i >= u_LightCount) break;
        light += u_LightColor[i].rgb * max(dot(n, u_LightDir[i].xyz), 0.0);
    }
    float rim = pow(1.0 - clamp(dot(normalize(u_CameraPos - v_world), n), 0.0, 1.0), _RimPower);
    fragColor = vec4(base.rgb * light + _RimColor.rgb * rim, base.a);
}
#endif
