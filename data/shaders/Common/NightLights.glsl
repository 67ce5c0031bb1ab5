// The night side's city lights, drawn by the globe's own surfaces (fragment stage, after
// SurfaceLight.glsl) rather than by a second blended pass over the whole globe: "_NightMap" shows
// where no directional light reaches, faded out across the terminator over "_NightSoftness", in
// the colour of "_NightColor". Its alpha switches the lights on (1) and off (0).
uniform sampler2D _NightMap;
uniform vec4 _NightColor;
uniform float _NightSoftness;

// `color` with the lights over it at the surface of normal `n`, the lights' picture read at `uv`.
vec3 NightLights(vec3 color, vec3 n, vec2 uv) {
    if (_NightColor.a <= 0.0) return color;
    float lit = -1.0;
    // All four slots, an unused one chosen away rather than left by a `break` (see SurfaceLight).
    for (int i = 0; i < 4; ++i) lit = max(lit, i < u_LightCount ? dot(n, u_LightDir[i].xyz) : -1.0);
    float dark = 1.0 - smoothstep(-_NightSoftness, _NightSoftness * 0.2, lit);
    vec3 lights = texture(_NightMap, uv).rgb * _NightColor.rgb;
    float glow = max(lights.r, max(lights.g, lights.b));
    return mix(color, lights, clamp(glow * 1.4, 0.0, 1.0) * dark * 0.95);
}
