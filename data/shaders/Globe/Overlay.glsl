// A picture laid over the globe on a shell (the country highlight "_Texture0"):
// alpha-blended, invisible while no picture is set.
#pragma queue Transparent
#pragma blend Alpha
#pragma zwrite Off
#pragma property _Texture0 clear
#pragma property _Color (1,1,1,1)

#include "Common/TexturedVertex.glsl"

#ifdef FRAGMENT
uniform sampler2D _Texture0;
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = texture(_Texture0, v_uv) * _Color; }
#endif
