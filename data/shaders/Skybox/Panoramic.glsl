// An equirectangular sky: "_MainTex" seen from inside, the centre of the picture straight
// ahead along +Z; "_Rotation" (degrees) turns the sky about +Y like a transform's Y angle.
#pragma queue Background
#pragma zwrite Off
#pragma ztest LEqual
#pragma cull Off
#pragma property _MainTex gray
#pragma property _Rotation 0
#pragma property _Exposure 1
#pragma property _Tint (1,1,1,1)

#ifdef VERTEX
#define VARYING out
#else
#define VARYING in
#endif
VARYING vec3 v_dir;

#ifdef VERTEX
uniform mat4 u_InvSkyViewProj;
void main() {
    // One triangle over the whole viewport, at the far plane.
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vec4 d = u_InvSkyViewProj * vec4(p, 1.0, 1.0);
    v_dir = d.xyz / d.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
#endif

#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform float _Rotation;
uniform float _Exposure;
uniform vec4 _Tint;
out vec4 fragColor;
const float PI = 3.14159265;
void main() {
    vec3 d = normalize(v_dir);
    float r = radians(_Rotation);
    float c = cos(r), s = sin(r);
    // The sky turned by +_Rotation: look up the direction turned back by it.
    vec3 q = vec3(d.x * c - d.z * s, d.y, d.x * s + d.z * c);
    vec2 uv = vec2(0.5 + atan(q.x, q.z) / (2.0 * PI), 0.5 + asin(clamp(q.y, -1.0, 1.0)) / PI);
    // Level 0 only: mip selection from the wrapped longitude would draw a seam.
    fragColor = vec4(textureLod(_MainTex, uv, 0.0).rgb * _Tint.rgb * _Exposure, 1.0);
}
#endif
