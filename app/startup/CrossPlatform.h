#pragma once
// The scene's end of the host bridge. The loading pipeline tells the host that the globe is
// up ("SUCCESS"); the back and cancel buttons hand control back ("BACK_VISTAR"). Messages
// from the host arrive here in a later stage of the bridge.
#include "engine/core/Component.h"

class CrossPlatform : public engine::Behaviour {
public:
    // Set in Awake, cleared in OnDestroy.
    static CrossPlatform* Instance;

    void Awake() override;
    void OnDestroy() override;

    // Logs "加载成功" and sends "SUCCESS".
    void LoadSuccess();
    // Logs "退出" and sends "BACK_VISTAR".
    void BackToPlatform();
};
