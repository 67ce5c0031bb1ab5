// Shared stage: texture coordinates and the world-space normal passed on, positions through
// the model.
#ifdef VERTEX
#define VARYING out
#else
#define VARYING in
#endif
VARYING vec2 v_uv;
VARYING vec3 v_normal;

#ifdef VERTEX
in vec3 a_Position;
in vec3 a_Normal;
in vec2 a_TexCoord;
uniform mat4 u_Model;
uniform mat4 u_ViewProj;
uniform mat4 u_NormalMatrix;
void main() {
    v_uv = a_TexCoord;
    v_normal = mat3(u_NormalMatrix) * a_Normal;
    gl_Position = u_ViewProj * (u_Model * vec4(a_Position, 1.0));
}
#endif
