// Unlit: texture times colour.
#pragma queue Geometry
#pragma property _MainTex white
#pragma property _Color (1,1,1,1)

#include "Common/TexturedVertex.glsl"

#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = texture(_MainTex, v_uv) * _Color; }
#endif
