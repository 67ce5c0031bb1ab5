/*
 * Runs a text box from focus to the end of the edit. While focused, OnUpdateSelected reads the
 * frame's keyboard input and passes it to AppendText and Backspace, which change the text through
 * Set; Set enforces the limit, refreshes the label and reports the change. Selection decides
 * focus: OnSelect and OnDeselect flip it, and the latter reports onEndEdit. The caret is a
 * separate image under the text object, placed anew in LateUpdate from the text's layout.
 */
#include "engine/ui/InputField.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/render/Font.h"
#include "engine/ui/Image.h"

namespace engine {
namespace {

// Counts UTF-8 lead bytes by skipping continuation bytes (binary 10xxxxxx), so a character stored
// in three bytes counts once.
int CodepointCount(std::string_view s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Removes bytes from the end up to and including a lead byte, so a character is never left half
// cut. An empty string stays empty.
void PopCodepoint(std::string& s) {
    while (!s.empty()) {
        unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if ((c & 0xC0) != 0x80) break;
    }
}

}  // namespace

// The events, focus, composition and caret are left out, so a copy starts unfocused, without
// listeners of its own, and creates its own caret when first focused.
InputField::InputField(const InputField& o)
    : Selectable(o),
      textComponent(o.textComponent),
      placeholder(o.placeholder),
      characterLimit(o.characterLimit),
      lineType(o.lineType),
      caretColor(o.caretColor),
      caretWidth(o.caretWidth),
      caretBlinkRate(o.caretBlinkRate),
      _text(o._text) {}

void InputField::Set(std::string t, bool notify) {
    if (characterLimit > 0) {
        while (CodepointCount(t) > characterLimit) PopCodepoint(t);
    }
    // The label is refreshed even when the text is unchanged, but listeners hear only of real
    // changes.
    if (t == _text) {
        UpdateLabel();
        return;
    }
    _text = std::move(t);
    UpdateLabel();
    if (notify) onValueChanged.Invoke(_text);
}

void InputField::AppendText(std::string_view utf8) {
    std::string add;
    // Going byte by byte is sound here: the bytes of a multi-byte UTF-8 character are all 0x80 or
    // above, so none can match a line break or control character.
    for (char c : utf8) {
        // Line breaks only where the field takes them; other control characters never.
        if (c == '\n' || c == '\r') {
            if (lineType == LineType::MultiLineNewline) add.push_back('\n');
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20) continue;
        add.push_back(c);
    }
    if (add.empty()) return;
    if (characterLimit > 0) {
        // Only whole characters that still fit are kept: with a limit of 10 and 8 present, adding
        // 5 keeps the first 2.
        int room = characterLimit - CodepointCount(_text);
        if (room <= 0) return;
        std::string kept;
        size_t i = 0;
        while (i < add.size() && room > 0) {
            size_t j = i + 1;
            while (j < add.size() && (static_cast<unsigned char>(add[j]) & 0xC0) == 0x80) ++j;
            kept.append(add, i, j - i);
            i = j;
            --room;
        }
        add = std::move(kept);
    }
    SetText(_text + add);
}

void InputField::Backspace() {
    if (_text.empty()) return;
    std::string t = _text;
    PopCodepoint(t);
    SetText(std::move(t));
}

void InputField::ActivateInputField() {
    if (auto* es = EventSystem::current())
        es->SetSelectedGameObject(gameObject());
    else
        OnSelect();
}

void InputField::DeactivateInputField() {
    // The selection is cleared only if it is this object, so ending one field's edit does not take
    // the selection from another.
    if (auto* es = EventSystem::current(); es && es->currentSelectedGameObject() == gameObject())
        es->SetSelectedGameObject(nullptr);
    else if (_focused)
        OnDeselect();
}

void InputField::OnPointerDown(PointerEventData& e) {
    Selectable::OnPointerDown(e);
    if (!IsInteractable()) return;
    ActivateInputField();
}

void InputField::OnSelect() {
    if (_focused || !IsInteractable()) return;
    _focused = true;
    _composition.clear();
    // Blinking counts from the moment of focus, so the caret begins in its visible half.
    _blinkStart = float(Time::unscaledTime);
    UpdateLabel();
}

void InputField::OnDeselect() {
    if (!_focused) return;
    // Cleared before onEndEdit is invoked, so a listener that ends the edit again finds the field
    // unfocused and the event is not repeated.
    _focused = false;
    _composition.clear();
    UpdateLabel();
    onEndEdit.Invoke(_text);
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

void InputField::OnUpdateSelected() {
    if (!_focused) return;
    const std::string& typed = Input::inputString();
    if (!typed.empty()) AppendText(typed);
    // While a composition is open, Backspace and Return belong to the input method, which uses
    // them to edit or commit it.
    if (Input::GetKeyDown(KeyCode::Backspace) && Input::compositionString().empty()) Backspace();
    if (Input::GetKeyDown(KeyCode::Return) && Input::compositionString().empty()) {
        if (lineType == LineType::MultiLineNewline) {
            AppendText("\n");
        } else {
            // Listeners get onSubmit while the field is still focused; ending the edit then leads
            // to onEndEdit.
            onSubmit.Invoke(_text);
            DeactivateInputField();
            return;
        }
    }
    // Escape ends the edit but keeps what was typed.
    if (Input::GetKeyDown(KeyCode::Escape)) {
        DeactivateInputField();
        return;
    }
    if (Input::compositionString() != _composition) {
        _composition = Input::compositionString();
        UpdateLabel();
    }
}

void InputField::UpdateLabel() {
    if (Text* t = textComponent.get()) {
        // What the user typed is shown as typed: no markup.
        t->supportRichText = false;
        t->SetText(_composition.empty() ? _text : _text + _composition);
    }
    if (Graphic* p = placeholder.get())
        if (p->gameObject()) p->gameObject()->SetActive(_text.empty() && _composition.empty());
}

void InputField::UpdateCaret() {
    Text* t = textComponent.get();
    if (!t || !t->gameObject()) return;
    // The caret is created on first focus and then reused, hidden or shown as needed.
    if (!_caret && _focused) {
        World* w = gameObject() ? gameObject()->world() : nullptr;
        if (!w) return;
        SceneObject* c = w->CreateObject("Caret", t->gameObject());
        RectTransform::Ensure(*c);
        auto* img = c->AddComponent<UIImage>();
        img->raycastTarget = false;
        _caret = c;
    }
    SceneObject* c = _caret.get();
    if (!c) return;
    // At a rate of 2 a period lasts 0.5 seconds and the caret shows for the first 0.25. A rate of
    // zero or less keeps it on.
    const bool blinkOn = caretBlinkRate <= 0 || std::fmod(float(Time::unscaledTime) - _blinkStart,
                                                          1.0f / caretBlinkRate) < 0.5f / caretBlinkRate;
    c->SetActive(_focused && blinkOn);
    if (!_focused) return;
    if (auto* img = c->GetComponent<UIImage>()) img->color = caretColor;
    // After the last character of the last line.
    const TextLayoutResult& lay = t->layout();
    RectTransform* trt = t->rectTransform();
    RectTransform* crt = RectTransform::Of(c);
    if (!trt || !crt) return;
    const Rect r = trt->rect();
    float x = 0, top = 0, h = float(t->fontSize) * 1.2f;
    if (!lay.lines.empty()) {
        const LaidLine& line = lay.lines.back();
        x = line.x + line.width;
        if (line.glyphCount > 0) {
            const LaidGlyph& g = lay.glyphs[size_t(line.firstGlyph + line.glyphCount - 1)];
            x = std::max(x, g.x + g.advance);
        }
        top = line.top;
        h = line.height;
    } else {
        // With no lines laid out, the alignment value is read as a 3x3 grid, column by remainder
        // and row by quotient. Value 4 is the middle: in a 100x40 rectangle with a caret 20 high,
        // x is 50 and top is -10.
        const int col = int(t->alignment) % 3;
        x = r.width * col * 0.5f;
        const int row = int(t->alignment) / 3;
        top = -(r.height - h) * row * 0.5f;
    }
    // With anchors and pivot in the top left corner, x and top serve directly as the position; top
    // is negative going down.
    crt->SetAnchors({0, 1}, {0, 1});
    crt->SetPivot({0, 1});
    crt->SetSizeDelta({caretWidth, h});
    crt->SetAnchoredPosition({x, top});
}

void InputField::LateUpdate() {
    Selectable::LateUpdate();
    UpdateCaret();
}

}  // namespace engine
