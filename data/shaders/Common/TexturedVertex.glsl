// Shared stage: texture coordinates passed on, positions through the model.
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
