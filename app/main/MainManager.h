#pragma once
// The globe scene's central object: it owns the content documents for the life of the scene
// and is reached by every other component through its static instance.
#include "app/content/Entities.h"
#include "engine/core/Component.h"

class MainManager : public engine::Behaviour {
public:
    // Set in Awake, cleared in OnDestroy, so a reloaded scene never sees a stale one.
    static MainManager* Instance;

    Entities::Root knRoot;  // knowledge document with the countries
    Entities::Root scRoot;  // scenic spots

    void Awake() override;
    void OnDestroy() override;
};
