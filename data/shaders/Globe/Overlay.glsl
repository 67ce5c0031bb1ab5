// A picture laid over the globe on a shell (the country highlight "_Texture0"):
// alpha-blended, invisible while no picture is set.
#pragma queue Transparent
#pragma blend Alpha
#pragma zwrite Off
#pragma property _Texture0 clear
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
uniform sampler2D _Texture0;
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = texture(_Texture0, v_uv) * _Color; }
#endif
