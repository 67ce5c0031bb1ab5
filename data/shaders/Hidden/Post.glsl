// Colour grading of the finished picture: exposure, contrast, saturation, vignette.
#pragma zwrite Off
#pragma ztest Always
#pragma cull Off
#pragma property _Exposure 1
#pragma property _Contrast 1
#pragma property _Saturation 1
#pragma property _Vignette 0

#ifdef VERTEX
#define VARYING out
#else
#define VARYING in
#endif
VARYING vec2 v_uv;

#ifdef VERTEX
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    v_uv = p * 0.5 + 0.5;
    gl_Position = vec4(p, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
uniform sampler2D _Source;
uniform float _Exposure;
uniform float _Contrast;
uniform float _Saturation;
uniform float _Vignette;
out vec4 fragColor;
void main() {
    vec3 c = texture(_Source, v_uv).rgb * _Exposure;
    c = (c - 0.5) * _Contrast + 0.5;
    float grey = dot(c, vec3(0.299, 0.587, 0.114));
    c = mix(vec3(grey), c, _Saturation);
    vec2 q = v_uv - 0.5;
    c *= 1.0 - _Vignette * smoothstep(0.2, 0.75, length(q));
    fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
#endif
