#pragma once
// The heading row of a country group in a country list ("亚洲", "欧洲" ...): one text.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Text;
}

class Country_Title : public engine::Behaviour {
public:
    engine::Ref<engine::Text> descTex;

    void SetText(const std::string& content);
};
