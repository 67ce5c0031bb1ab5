#pragma once
// The measuring face of a text control: what width-fitting code needs from a label without
// depending on the UI module.
#include <string>

namespace engine {

class ITextLabel {
public:
    virtual ~ITextLabel() = default;
    virtual void SetText(std::string text) = 0;
    virtual const std::string& GetText() const = 0;
    // Width the current text takes on one line, unwrapped, in the label's units.
    virtual float GetPreferredWidth() = 0;
};

}  // namespace engine
