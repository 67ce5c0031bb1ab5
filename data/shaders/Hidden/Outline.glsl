// The outline glow: back faces pushed outward along their screen-space normals by
// "_GlowWidth" pixels, so only a rim outside the silhouette shows.
#pragma cull Front
#pragma zwrite Off
#pragma blend Alpha
#pragma property _GlowColor (0.35,0.75,1,0.8)
#pragma property _GlowWidth 3

#ifdef VERTEX
in vec3 a_Position;
in vec3 a_Normal;
uniform mat4 u_Model;
uniform mat4 u_ViewProj;
uniform mat4 u_NormalMatrix;
uniform vec4 u_ScreenParams;
uniform float _GlowWidth;
void main() {
    vec4 clip = u_ViewProj * (u_Model * vec4(a_Position, 1.0));
    vec4 nclip = u_ViewProj * vec4(normalize(mat3(u_NormalMatrix) * a_Normal), 0.0);
    // Screen direction of the normal: the derivative of clip.xy / clip.w along it.
    vec2 dir = (nclip.xy * clip.w - clip.xy * nclip.w) * u_ScreenParams.xy;
    float len = length(dir);
    if (len > 1e-6) clip.xy += dir / len * _GlowWidth * 2.0 * u_ScreenParams.zw * clip.w;
    gl_Position = clip;
}
#endif

#ifdef FRAGMENT
uniform vec4 _GlowColor;
out vec4 fragColor;
void main() { fragColor = _GlowColor; }
#endif
