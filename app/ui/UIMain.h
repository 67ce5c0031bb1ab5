#pragma once
// The main UI. This first stage holds what the loading pipeline hands it (the country lists,
// the 3D list, the start of the menus and music) and the current topic the globe's zoom reads;
// the panels, lists and menus themselves come with the UI's own stage.
#include <cstdint>

#include "app/content/Entities.h"
#include "engine/core/Component.h"

class UIMain : public engine::Behaviour {
public:
    // Set in Awake, cleared in OnDestroy.
    static UIMain* Instance;

    // 0 knowledge, 1 scenery, 2 routes, 99 the Moon.
    int32_t curIndex1 = 0;
    // The category or route position; -1 none.
    int32_t curIndex2 = -1;

    void Awake() override;
    void OnDestroy() override;

    // The country list and the large country list, from the knowledge document's first category.
    void LoadCountryList();
    void LoadCountryLargeList();
    // The 3D mode list.
    void Load3DList(const Entities::_3D::Root& root);
    // Menus, topic buttons, stored sound switches, music.
    void Init();

    // 1: the topic; 2: the category or route position.
    int32_t GetCurIndex(int index) const { return index == 1 ? curIndex1 : curIndex2; }
    void SetCurIndex(int32_t idx1, int32_t idx2) {
        curIndex1 = idx1;
        curIndex2 = idx2;
    }

    bool countryListLoaded = false;
    bool countryLargeListLoaded = false;
    bool list3DLoaded = false;
    bool initialised = false;
};
