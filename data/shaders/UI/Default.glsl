// Screen-space UI: texture times vertex colour times "_Color", alpha-blended over everything.
#pragma queue Overlay
#pragma blend Alpha
#pragma zwrite Off
#pragma ztest Always
#pragma cull Off
#pragma property _MainTex white
#pragma property _Color (1,1,1,1)

#ifdef VERTEX
#define VARYING out
#else
#define VARYING in
#endif
VARYING vec2 v_uv;
VARYING vec4 v_color;

#ifdef VERTEX
in vec3 a_Position;
in vec2 a_TexCoord;
in vec4 a_Color;
uniform mat4 u_ViewProj;
void main() {
    v_uv = a_TexCoord;
    v_color = a_Color;
    gl_Position = u_ViewProj * vec4(a_Position.xy, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * v_color * _Color; }
#endif
