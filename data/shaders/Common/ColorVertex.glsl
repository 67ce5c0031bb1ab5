// Shared stage: texture coordinates and vertex colour passed on, positions through the model.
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
uniform mat4 u_Model;
uniform mat4 u_ViewProj;
void main() {
    v_uv = a_TexCoord;
    v_color = a_Color;
    gl_Position = u_ViewProj * (u_Model * vec4(a_Position, 1.0));
}
#endif
