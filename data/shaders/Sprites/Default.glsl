// Sprites and lines: texture times vertex colour times "_Color", alpha-blended, both sides.
#pragma queue Transparent
#pragma blend Alpha
#pragma zwrite Off
#pragma cull Off
#pragma property _MainTex white
#pragma property _Color (1,1,1,1)

#include "Common/ColorVertex.glsl"

#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * v_color * _Color; }
#endif
