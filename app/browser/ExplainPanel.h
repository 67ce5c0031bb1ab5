#pragma once
// The category panel's count line under the tabs.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Text;
}

class ExplainPanel : public engine::Behaviour {
public:
    static ExplainPanel* Instance;
    engine::Ref<engine::Text> countText;

    void Awake() override;
    void OnDestroy() override;
    // "共 N 个" with the number in the grey of counts.
    void SetCountText(int count);
};
