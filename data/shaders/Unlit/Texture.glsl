// Unlit: texture times colour.
#pragma queue Geometry
#pragma property _MainTex white
#pragma property _Color (1,1,1,1)

#ifdef VERTEX
#define VARYING out
#else
#define VARYING in
#endif
VARYING vec2 v_uv;

#ifdef VERTEX
in vec3 a_Position;
in vec2 a_TexCoord;
uniform mat4 u_Model;
uniform mat4 u_ViewProj;
void main() {
    v_uv = a_TexCoord;
    gl_Position = u_ViewProj * (u_Model * vec4(a_Position, 1.0));
}
#endif

#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * _Color; }
#endif
