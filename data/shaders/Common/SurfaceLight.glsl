// Shared lighting of the globe's surfaces (fragment stage, after SurfaceVertex.glsl): Lambert
// shading from the directional lights and the sun's glint on water.
uniform int u_LightCount;
uniform vec4 u_LightDir[4];
uniform vec4 u_LightColor[4];
uniform vec4 u_Ambient;
uniform vec3 u_CameraPos;

// The loops run over all four slots with no early exit: the slots past u_LightCount hold no
// colour, so they add nothing, and a loop of constant length unrolls into straight code where a
// `break` on a uniform keeps a software rasterizer's lanes under a mask for every slot anyway.

// The light reaching a surface of normal `n`: the ambient plus every light's Lambert term.
vec3 SurfaceLight(vec3 n) {
    vec3 light = u_Ambient.rgb;
    for (int i = 0; i < 4; ++i) {
        light += u_LightColor[i].rgb * max(dot(n, u_LightDir[i].xyz), 0.0);
    }
    return light;
}

// The lights' glint on water (`water` 0..1) seen from the camera.
vec3 WaterGlint(vec3 n, float water) {
    vec3 view = normalize(u_CameraPos - v_world);
    vec3 glint = vec3(0.0);
    for (int i = 0; i < 4; ++i) {
        vec3 l = u_LightDir[i].xyz;
        glint += u_LightColor[i].rgb * water * 0.35 * pow(max(dot(reflect(-l, n), view), 0.0), 24.0);
    }
    return glint;
}
