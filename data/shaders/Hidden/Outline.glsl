// The outline glow: a strip along the mesh's silhouette, its outer edge ("a_TexCoord.x" 1)
// pushed outward along the screen-space normal by "_GlowWidth" pixels. The strip fades in
// three steps, as three widening shells of falling alpha would, in a single pass that covers
// only the rim.
#pragma cull Off
#pragma zwrite Off
#pragma blend Alpha
#pragma property _GlowColor (0.35,0.75,1,0.8)
#pragma property _GlowWidth 3

#ifdef VERTEX
#define VARYING out
#else
#define VARYING in
#endif
VARYING float v_out;

#ifdef VERTEX
in vec3 a_Position;
in vec3 a_Normal;
in vec2 a_TexCoord;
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
    v_out = a_TexCoord.x;
    if (len > 1e-6) clip.xy += dir / len * _GlowWidth * a_TexCoord.x * 2.0 * u_ScreenParams.zw * clip.w;
    gl_Position = clip;
}
#endif

#ifdef FRAGMENT
uniform vec4 _GlowColor;
out vec4 fragColor;
void main() {
    // Shells out to 0.45, 0.75 and 1 of the width with alpha 1, 0.55 and 0.25 of the colour's,
    // laid over each other.
    float a = _GlowColor.a;
    float through = (1.0 - 0.25 * a) * (v_out <= 0.75 ? 1.0 - 0.55 * a : 1.0) * (v_out <= 0.45 ? 1.0 - a : 1.0);
    fragColor = vec4(_GlowColor.rgb, 1.0 - through);
}
#endif
