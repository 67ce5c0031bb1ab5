#pragma once
// Two buttons that ask the category service directly and write what it answers to the log: a
// page of parks, and the list of categories. They check the service, not the browser.
#include "engine/core/Component.h"
#include "engine/routine/Routine.h"

class GetParkBtn : public engine::Behaviour {
public:
    void Awake() override;
    void ParkBtn_Post();

private:
    engine::Routine Post();
};

class BtnClick : public engine::Behaviour {
public:
    void Awake() override;
    void ExplainBtn_Post();

private:
    engine::Routine Post();
};
