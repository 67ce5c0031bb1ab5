#pragma once
// Marker tags: they bind a globe marker to the record it stands for and have no behaviour of
// their own. Globe picking reads them; the loading pipeline sets them.
//
// The record is held through a shared pointer to const: records never change after decoding,
// so a tag may share the decoded document instead of copying the item. The pipeline can use
// the aliasing constructor, std::shared_ptr<const Entities::AllData>(root, &item), which keeps
// the whole document alive and keeps the record's identity (the same address as the entry in
// its document's list), or std::make_shared for a record of its own.
#include <cstdint>
#include <memory>

#include "app/content/Entities.h"
#include "engine/core/Component.h"

// On each knowledge-item and scenic-spot marker.
struct SpriteID : engine::Behaviour {
    std::shared_ptr<const Entities::AllData> allData;
    int32_t index1 = 0;  // 0 knowledge, 1 scenic spots
    int32_t index2 = 0;  // the category's position in its document's content
    int32_t index3 = 0;  // the item's position in that category's allData
};

// On each country marker.
struct SpriteIDEarth : engine::Behaviour {
    std::shared_ptr<const Entities::CountryList> c;
};
