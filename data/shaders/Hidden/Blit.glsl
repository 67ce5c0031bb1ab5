// A plain copy of the scene target into the camera's viewport.
#pragma zwrite Off
#pragma ztest Always
#pragma cull Off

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
out vec4 fragColor;
void main() { fragColor = texture(_Source, v_uv); }
#endif
