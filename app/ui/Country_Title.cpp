/*
 * Puts the given heading into the row's text; without one, nothing happens.
 */
#include "app/ui/Country_Title.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Text.h"

void Country_Title::SetText(const std::string& content) {
    if (descTex) descTex->SetText(content);
}

GLOBE_COMPONENT(Country_Title, FIELD(descTex));
