// A near-zoom tile of the globe's surface, on a patch cut from the globe's own sphere and drawn
// right after it: the same lighting and water glint as "Globe", faded in and out by the alpha of
// "_Color". Water is told from the tile's own colours (the near picture paints every water blue,
// far bluer than any land), so the glint follows the tile's sharp coasts, not the coarse mask.
#pragma queue 2001
#pragma blend Alpha
#pragma zwrite Off
#pragma ztest LEqual
#pragma property _MainTex white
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
    // The globe's own vertices give the globe's own depth; a hair nearer, so that the depth test
    // passes however another program rounds the same sum.
    gl_Position.z -= 2e-5 * gl_Position.w;
}
#endif

#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform int u_LightCount;
uniform vec4 u_LightDir[4];
uniform vec4 u_LightColor[4];
uniform vec4 u_Ambient;
uniform vec3 u_CameraPos;
out vec4 fragColor;
void main() {
    vec3 n = normalize(v_normal);
    vec3 base = texture(_MainTex, v_uv).rgb * _Color.rgb;
    vec3 light = u_Ambient.rgb;
    for (int i = 0; i < 4; ++i) {
        if (i >= u_LightCount) break;
        light += u_LightColor[i].rgb * max(dot(n, u_LightDir[i].xyz), 0.0);
    }
    vec3 color = base * light;
    float water = smoothstep(0.3, 0.5, base.b - base.r);
    vec3 view = normalize(u_CameraPos - v_world);
    for (int i = 0; i < 4; ++i) {
        if (i >= u_LightCount) break;
        vec3 l = u_LightDir[i].xyz;
        color += u_LightColor[i].rgb * water * 0.35 * pow(max(dot(reflect(-l, n), view), 0.0), 24.0);
    }
    fragColor = vec4(color, _Color.a);
}
#endif
