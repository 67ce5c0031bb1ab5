// Screen-space ambient occlusion: compares each pixel's depth with a ring of neighbours
// within "_Radius" world units and darkens (multiplies) where nearer surfaces crowd it.
#pragma blend Multiply
#pragma zwrite Off
#pragma ztest Always
#pragma cull Off
#pragma property _Radius 0.5
#pragma property _Intensity 1

#ifdef VERTEX
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
uniform highp sampler2D _Depth;
uniform float _Radius;
uniform float _Intensity;
uniform vec4 u_ScreenParams;
uniform vec4 u_ClipParams;  // near, far, orthographic
uniform mat4 u_Proj;
out vec4 fragColor;

float Linear(float d) {
    float n = u_ClipParams.x, f = u_ClipParams.y;
    if (u_ClipParams.z > 0.5) return n + d * (f - n);
    float z = d * 2.0 - 1.0;
    return 2.0 * n * f / (f + n - z * (f - n));
}

void main() {
    vec2 uv = gl_FragCoord.xy * u_ScreenParams.zw;
    float d = texture(_Depth, uv).r;
    if (d >= 0.99999) {
        fragColor = vec4(1.0);
        return;
    }
    float z = Linear(d);
    float px = _Radius * u_Proj[1][1] * 0.5 * u_ScreenParams.y / (u_ClipParams.z > 0.5 ? 1.0 : z);
    px = clamp(px, 2.0, 48.0);
    // The surface's own slope, from the nearer-agreeing neighbour on each axis, so that a
    // tilted surface does not shade itself.
    vec2 px1 = u_ScreenParams.zw;
    float zr = Linear(texture(_Depth, uv + vec2(px1.x, 0.0)).r), zl = Linear(texture(_Depth, uv - vec2(px1.x, 0.0)).r);
    float zu = Linear(texture(_Depth, uv + vec2(0.0, px1.y)).r), zd = Linear(texture(_Depth, uv - vec2(0.0, px1.y)).r);
    vec2 slope = vec2(abs(zr - z) < abs(z - zl) ? zr - z : z - zl, abs(zu - z) < abs(z - zd) ? zu - z : z - zd);
    float angle = fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453) * 6.2831853;
    float occ = 0.0;
    for (int i = 0; i < 8; ++i) {
        float a = angle + float(i) * 0.7853982;
        float r = px * (0.35 + 0.65 * float(i & 3) / 3.0);
        vec2 o = vec2(cos(a), sin(a)) * r;
        float zs = Linear(texture(_Depth, uv + o * px1).r);
        float dz = z + dot(slope, o) - zs;
        occ += step(0.02 * z, dz) * (1.0 - smoothstep(_Radius, _Radius * 2.0, dz));
    }
    float ao = 1.0 - clamp(_Intensity, 0.0, 1.0) * 0.6 * occ / 8.0;
    fragColor = vec4(ao, ao, ao, 1.0);
}
#endif
