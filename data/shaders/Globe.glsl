// The globe: the far picture "_MainTex" blended towards the near picture "_SecondTex" by
// "_blend" (only when a near picture is set), water glint where the land mask "_MaskMap" is dark (land 1, water 0), and
// Lambert shading from the directional lights.
#pragma queue Geometry
#pragma property _MainTex white
#pragma property _SecondTex white
#pragma property _MaskMap black
#pragma property _blend 0
#pragma property _Color (1,1,1,1)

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
uniform sampler2D _MaskMap;
uniform vec4 _SecondTex_TexelSize;
uniform vec4 _MaskMap_TexelSize;
uniform float _blend;
uniform vec4 _Color;
uniform int u_LightCount;
uniform vec4 u_LightDir[4];
uniform vec4 u_LightColor[4];
uniform vec4 u_Ambient;
uniform vec3 u_CameraPos;
out vec4 fragColor;
void main() {
    vec3 n = normalize(v_normal);
    vec4 base = texture(_MainTex, v_uv);
    // Unset pictures are 1x1: skip their lookups (the globe covers much of the screen).
    if (_SecondTex_TexelSize.z > 1.0 && _blend > 0.0) base = mix(base, texture(_SecondTex, v_uv), clamp(_blend, 0.0, 1.0));
    base *= _Color;
    vec3 light = u_Ambient.rgb;
    for (int i = 0; i < 4; ++i) {
        if (i >= u_LightCount) break;
        light += u_LightColor[i].rgb * max(dot(n, u_LightDir[i].xyz), 0.0);
    }
    vec3 color = base.rgb * light;
    if (_MaskMap_TexelSize.z > 1.0) {
        float water = 1.0 - texture(_MaskMap, v_uv).r;
        vec3 view = normalize(u_CameraPos - v_world);
        for (int i = 0; i < 4; ++i) {
            if (i >= u_LightCount) break;
            vec3 l = u_LightDir[i].xyz;
            color += u_LightColor[i].rgb * water * 0.35 * pow(max(dot(reflect(-l, n), view), 0.0), 24.0);
        }
    }
    fragColor = vec4(color, base.a);
}
#endif
