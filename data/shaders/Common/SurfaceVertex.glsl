// Shared stage of the globe's surfaces: texture coordinates, the world-space normal and the
// world position passed on. A shader that defines SURFACE_DEPTH_NUDGE before including it is
// drawn a hair nearer than the same vertices drawn by another program, so that its depth test
// passes however that program rounds the same sum.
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
#ifdef SURFACE_DEPTH_NUDGE
    gl_Position.z -= 2e-5 * gl_Position.w;
#endif
}
#endif
