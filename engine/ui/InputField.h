#pragma once
// A one-line (or multi-line) text box. A press focuses it; typed text (the platform's text
// input, which carries what an input method commits) is appended, Backspace removes the last
// character, Return ends the edit of a one-line field. While an input method composes, the
// composition shows after the text without being part of it. Editing ends (onEndEdit) on
// Return, Escape, or a press anywhere else.
#include <string>

#include "engine/ui/Controls.h"
#include "engine/ui/Text.h"

namespace engine {

class InputField : public Selectable,
                   public IPointerClickHandler,
                   public ISelectHandler,
                   public IDeselectHandler,
                   public IUpdateSelectedHandler {
public:
    enum class LineType { SingleLine, MultiLineNewline };

    InputField() = default;
    InputField(const InputField& o);

    Ref<Text> textComponent;
    Ref<Graphic> placeholder;
    int characterLimit = 0;  // characters; 0 = no limit
    LineType lineType = LineType::SingleLine;
    Color caretColor{0.2f, 0.2f, 0.2f, 1};
    float caretWidth = 3;
    float caretBlinkRate = 1.0f;  // blinks a second

    UIEvent<const std::string&> onValueChanged;
    UIEvent<const std::string&> onEndEdit;
    UIEvent<const std::string&> onSubmit;

    const std::string& text() const { return _text; }
    void SetText(std::string t) { Set(std::move(t), true); }
    void SetTextWithoutNotify(std::string t) { Set(std::move(t), false); }
    const std::string& compositionString() const { return _composition; }
    bool isFocused() const { return _focused; }

    void ActivateInputField();
    void DeactivateInputField();

    // Editing by hand (what the keyboard handling below does): append committed text, drop the
    // last character.
    void AppendText(std::string_view utf8);
    void Backspace();

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerClick(PointerEventData& e) override {}
    void OnSelect() override;
    void OnDeselect() override;
    void OnUpdateSelected() override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    void Set(std::string t, bool notify);
    void UpdateLabel();
    void UpdateCaret();

    std::string _text;
    std::string _composition;
    bool _focused = false;
    float _blinkStart = 0;
    Ref<SceneObject> _caret;
};

}  // namespace engine
