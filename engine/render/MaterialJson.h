#pragma once
// Materials written in scene and material files:
//   {"shader": "Globe", "_MainTex": "textures/earth.png", "_blend": 0, "_Color": "#FFFFFF",
//    "renderQueue": 3000, "name": "Earth"}
// Texts are texture paths (relative to the packaged data folder) or "#RRGGBB[AA]" colours,
// numbers are floats, lists of 3 or 4 numbers are colours/vectors. A texture can also be
// {"texture": path, "droppedLevels": n} for a picture drawn no larger than 1/2^n of its size.
#include <memory>
#include <string>

namespace engine {

class Json;
class Material;

// Null with `error` set when the description is malformed. A texture that cannot be read is
// logged and left unset (the shader's default shows), so a missing picture never stops a scene.
std::shared_ptr<Material> MaterialFromJson(const Json& v, std::string& error);

}  // namespace engine
