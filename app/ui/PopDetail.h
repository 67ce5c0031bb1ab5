#pragma once
// The mini player's marker: the topic and category of the last detail opened, written by the
// detail loaders. Instance() is the component on the main UI's child "PopDetail", found on
// first use and kept while it lives.
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class PopDetail : public engine::Behaviour {
public:
    // Null when the main UI or its "PopDetail" child is not there.
    static PopDetail* Instance();

    int32_t curIndex1 = 0;
    int32_t curIndex2 = 0;

    void OnDestroy() override;

private:
    // Weak: the marker's object may never wake (the mini player hidden), so OnDestroy alone
    // cannot be relied on to forget it when the scene goes.
    static engine::Ref<PopDetail> _instance;
};
