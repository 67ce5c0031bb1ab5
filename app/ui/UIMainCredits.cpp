// The credits panel: every source of the pictures, sounds and data the view ships with, its
// licence and the credit it asks for. The list is the packaged credits file, made from the same
// table the content's sources are recorded in, so what is credited there is credited here.
#include <fstream>
#include <sstream>
#include <string>

#include "app/audio/AudioManager.h"
#include "app/ui/UIMain.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/json/Json.h"
#include "engine/platform/Paths.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

using engine::Json;
using engine::Log;
using engine::SceneObject;

namespace {

// Gives null for a missing key, a value that is not a string and an empty string alike, so callers
// need a single test. The pointer leads to the string inside the Json value and must not be used
// once the document is gone.
const std::string* StringAt(const Json& o, std::string_view key) {
    const Json* v = o.Get(key);
    return v && v->IsString() && !v->AsString().empty() ? &v->AsString() : nullptr;
}

}  // namespace

std::string UIMain::CreditsText() {
    const auto path = engine::Paths::Packaged("credits.json");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    std::optional<Json> doc = in ? Json::Parse(bytes.str(), error) : std::nullopt;
    if (!in) error = "cannot be read";
    const Json* sections = doc ? doc->Get("sections") : nullptr;
    // A file that did not open, a text that did not parse and a document without a "sections"
    // array end up here together. The log names the cause, and the panel shows a short notice
    // instead of staying empty.
    if (!sections || !sections->IsArray()) {
        Log::Error("credits: " + path.string() + ": " + (error.empty() ? "no \"sections\" list" : error));
        return "暂时无法显示致谢名单。";
    }
    std::string out;
    for (const Json& s : sections->Items()) {
        const Json* entries = s.Get("entries");
        // Checked before the title is written, so a section without an entry list leaves no lone
        // heading.
        if (!entries || !entries->IsArray()) continue;
        if (const std::string* title = StringAt(s, "title"))
            out += "<size=36><color=#FFFFFF>" + *title + "</color></size>\n\n";
        for (const Json& e : entries->Items()) {
            const std::string* name = StringAt(e, "name");
            // The name is the one required field. The four below are optional, and each adds its
            // own line when present.
            if (!name) continue;
            out += "<color=#FFFFFF>" + *name + "</color>\n";
            if (const std::string* p = StringAt(e, "package")) out += "来自：" + *p + "\n";
            if (const std::string* u = StringAt(e, "usedFor")) out += "用于：" + *u + "\n";
            if (const std::string* l = StringAt(e, "licence")) out += "许可：" + *l + "\n";
            if (const std::string* c = StringAt(e, "credit")) out += "<color=#FF7732>" + *c + "</color>\n";
            out += "\n";
        }
    }
    return out;
}

void UIMain::btnCreditsClick() {
    PlayClickSound();
    if (!panelCredits) return;
    if (panelSetting) panelSetting->SetActive(false);
    // The file is read again at each opening, and the text is filled in before the panel is shown.
    if (SceneObject* t = panelCredits->FindChild("bg/Scroll View/Viewport/Content/Text"))
        if (auto* text = t->GetComponent<engine::Text>()) text->SetText(CreditsText());
    panelCredits->SetActive(true);
    // Done after the new text is in and the panel is active, so reading starts at the top.
    if (SceneObject* v = panelCredits->FindChild("bg/Scroll View"))
        if (auto* sr = v->GetComponent<engine::ScrollRect>()) sr->SetNormalizedPosition({1, 1});
}

void UIMain::btnCreditsCloseClick() {
    PlayClickSound();
    if (panelCredits) panelCredits->SetActive(false);
}
