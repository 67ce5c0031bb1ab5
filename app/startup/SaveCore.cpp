/*
 * Maps two on/off switches to integers in the default SettingsStore, asking it on each call and
 * caching nothing.
 */
#include "app/startup/SaveCore.h"

#include "engine/platform/SettingsStore.h"

using engine::SettingsStore;

std::unique_ptr<SaveCore> SaveCore::_instance;

SaveCore& SaveCore::Instance() {
    // The constructor is private, which puts it out of make_unique's reach.
    if (!_instance) _instance.reset(new SaveCore());
    return *_instance;
}

bool SaveCore::GetBgm() {
    // Any value other than 0 reads as off, not just the 1 that SetBgm writes.
    return SettingsStore::Default().GetInt(_keyBgm, 0) == 0;
}

bool SaveCore::GetSound() {
    return SettingsStore::Default().GetInt(_keySound, 0) == 0;
}

void SaveCore::SetBgm(bool b) {
    SettingsStore::Default().SetInt(_keyBgm, b ? 0 : 1);
}

void SaveCore::SetSound(bool b) {
    SettingsStore::Default().SetInt(_keySound, b ? 0 : 1);
}
