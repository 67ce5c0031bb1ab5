// An equirectangular sky: "_MainTex" seen from inside, the centre of the picture straight
// ahead along +Z; "_Rotation" (degrees) turns the sky about +Y like a transform's Y angle.
// Drawn on the renderer's sky sphere, whose texture coordinates already hold the picture's
// longitude and latitude: a pixel costs one texture read, with no trigonometry.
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
VARYING vec2 v_uv;

#ifdef VERTEX
in vec3 a_Position;
in vec2 a_TexCoord;
uniform mat4 u_View;
uniform mat4 u_Proj;
uniform vec4 u_ClipParams;
uniform float _Rotation;
void main() {
    // The sky turned by +_Rotation about +Y.
    float r = radians(_Rotation);
    float c = cos(r), s = sin(r);
    vec3 q = a_Position;
    vec3 d = vec3(q.x * c + q.z * s, q.y, q.z * c - q.x * s);
    // Seen from the camera's position at any distance between the clip planes, and pinned
    // to the far plane so that everything drawn before it stays in front.
    float dist = 0.5 * (u_ClipParams.x + u_ClipParams.y);
    vec4 clip = u_Proj * vec4(mat3(u_View) * d * dist, 1.0);
    v_uv = a_TexCoord;
    gl_Position = clip.xyww;
}
#endif

#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform float _Exposure;
uniform vec4 _Tint;
out vec4 fragColor;
void main() {
    // Level 0 only: the sky is never minified much, and its mip chain would cost memory.
    fragColor = vec4(textureLod(_MainTex, v_uv, 0.0).rgb * _Tint.rgb * _Exposure, 1.0);
}
#endif
