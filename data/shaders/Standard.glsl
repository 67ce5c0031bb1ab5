// Lit surface: texture times colour times vertex colour, Lambert shading from the
// directional lights plus the ambient light.
#pragma queue Geometry
#pragma property _MainTex white
#pragma property _Color (1,1,1,1)

#ifdef VERTEX
#define VARYING out
#else
#define VARYING in
#endif
VARYING vec2 v_uv;
VARYING vec3 v_normal;
VARYING vec4 v_color;

#ifdef VERTEX
in vec3 a_Position;
in vec3 a_Normal;
in vec2 a_TexCoord;
in vec4 a_Color;
uniform mat4 u_Model;
uniform mat4 u_ViewProj;
uniform mat4 u_NormalMatrix;
void main() {
    v_uv = a_TexCoord;
    v_normal = mat3(u_NormalMatrix) * a_Normal;
    v_color = a_Color;
    gl_Position = u_ViewProj * (u_Model * vec4(a_Position, 1.0));
}
#endif

#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 u_LightDir[4];
uniform vec4 u_LightColor[4];
uniform vec4 u_Ambient;
out vec4 fragColor;
void main() {
    vec3 n = normalize(v_normal);
    vec3 light = u_Ambient.rgb;
    // All four slots with no early exit: the unused ones hold no colour, and a loop of constant
    // length unrolls into straight code.
    for (int i = 0; i < 4; ++i) light += u_LightColor[i].rgb * max(dot(n, u_LightDir[i].xyz), 0.0);
    vec4 base = texture(_MainTex, v_uv) * _Color * v_color;
    fragColor = vec4(base.rgb * light, base.a);
}
#endif
