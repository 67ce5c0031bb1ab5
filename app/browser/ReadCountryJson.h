#pragma once
// Copies the country file from the browser's packaged folder into the writable folder and reads
// it, writing its group titles to the log. It keeps no list of its own: a missing or broken file
// is one error line and nothing else.
#include <string>

#include "engine/core/Component.h"
#include "engine/routine/Routine.h"

class ReadCountryJson : public engine::Behaviour {
public:
    std::string countryListFile = "getExploreContentByCategoey_1.json";

    void Start() override;

    engine::Routine ResulotiionJson(std::string fileName);
    // The file's text, or empty when it cannot be read.
    std::string ReadJson();

private:
    std::string _folder;  // the packaged folder the host gave, as a path or an address
};
