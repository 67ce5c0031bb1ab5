// Sprites drawn over everything (stop icons on the globe): no depth test.
#pragma blend Alpha
#pragma zwrite Off
#pragma cull Off
#pragma ztest Always
#pragma queue Overlay
#pragma property _MainTex white
#pragma property _Color (1,1,1,1)

#include "Common/ColorVertex.glsl"

#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * v_color * _Color; }
#endif
