/*
 * Drives the scene's sound channels and keeps the two switches that gate music and click sounds.
 * Awake binds each channel to a child object by name, and the other methods reach it through
 * Channel and do nothing, or return zero, false or null, when it is absent. Scene music and an
 * item's own music take turns: starting the second pauses the first, and stopping it lets the
 * first go on if the switch allows. Pausing a narration also reports how far it was heard. Most
 * switch writers change only the flags and the stored values, so the caller has to follow up with
 * FollowBgmSwitch or PlayBgm for the change to be heard.
 */
#include "app/audio/AudioManager.h"

#include <string>

#include "app/content/EarthWebRequest.h"
#include "app/startup/SaveCore.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/ComponentRegistry.h"

using engine::AudioSource;
using engine::AudioSourceComponent;
using engine::Log;
using engine::Ref;

AudioManager* AudioManager::Instance = nullptr;

namespace {

AudioManager::ExploreRecordUploader& Uploader() {
    // Built on first use, so the hook can be set at any time, and it is kept apart from the
    // manager, so it outlives any one instance.
    static AudioManager::ExploreRecordUploader uploader;
    return uploader;
}

}  // namespace

void AudioManager::Awake() {
    Instance = this;
    // A missing child or source is logged and leaves that channel null, and the others still get
    // bound.
    auto find = [this](const char* childName, Ref<AudioSourceComponent>& channel) {
        engine::SceneObject* child = gameObject()->FindChild(childName);
        AudioSourceComponent* source = child ? child->GetComponent<AudioSourceComponent>() : nullptr;
        if (!source) Log::Error(std::string("AudioManager: 找不到声道 ") + childName);
        channel = source;
    };
    find("asBgm", asBgm);
    find("asClickSound", asClickSound);
    find("asItem", asItem);
    find("asItemName", asItemName);
    find("asItemBg", asItemBg);
}

void AudioManager::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

AudioSource* AudioManager::Channel(const Ref<AudioSourceComponent>& channel) const {
    AudioSourceComponent* c = channel.get();
    return c ? &c->source() : nullptr;
}

void AudioManager::PlayBgm(bool b) {
    AudioSource* bgm = Channel(asBgm);
    if (!bgm) return;
    // The switch wins over `b`: with Bgm false even PlayBgm(true) pauses. StopItemBg relies on
    // this when it calls it without a test.
    if (!Bgm || !b)
        bgm->Pause();
    else if (!bgm->IsPlaying())
        bgm->Play();
}

void AudioManager::PlayClickSound() {
    if (!ClickSound) return;
    if (AudioSource* click = Channel(asClickSound)) {
        // From the beginning, also when a quick second press finds the first still sounding.
        click->Stop();
        click->Play();
    }
}

void AudioManager::PlayItem(std::shared_ptr<engine::AudioClip> ac, int explainId, int lang, bool isNewPlay) {
    // A zero or negative id leaves the earlier one in place. The id, language and stop flag are
    // updated even when the channel is absent.
    if (explainId > 0) this->explainId = explainId;
    this->lang = lang;
    isItemStop = false;
    AudioSource* item = Channel(asItem);
    if (!item) return;
    item->clip = std::move(ac);
    if (isNewPlay) item->SetTime(0.0f);
    item->Play();
}

void AudioManager::PlayItem() {
    isItemStop = false;
    if (AudioSource* item = Channel(asItem)) item->Play();
}

void AudioManager::PauseItem() {
    // Reported on every pause as the position in the clip, not as the time since the last pause:
    // pausing at 10.7 s and again at 25.2 s sends 10 and then 25.
    UploadExploreRecord(false);
    if (AudioSource* item = Channel(asItem)) item->Pause();
}

void AudioManager::UploadExploreRecord(bool full) {
    if (explainId <= 0) return;
    float seconds = full ? GetItemLength() : GetItemPos();
    int whole = seconds > 0.0f ? int(seconds) : 0;  // the fraction is dropped, not rounded
    // Only the field of the current language is filled: 12.9 s with lang 1 sends duration 0 and
    // durationEn 12. Any other language value sends zero in both.
    int duration = lang == 0 ? whole : 0;
    int durationEn = lang == 1 ? whole : 0;
    if (Uploader())
        Uploader()(explainId, duration, durationEn);
    else if (EarthWebRequest::Instance)
        EarthWebRequest::Instance->UploadExploreRecord(explainId, duration, durationEn);
}

void AudioManager::PlayItemBg(std::shared_ptr<engine::AudioClip> ac) {
    // The clip is stored even with the switch off, so that turning the music on later through
    // FollowBgmSwitch has something to play.
    if (AudioSource* itemBg = Channel(asItemBg)) itemBg->clip = std::move(ac);
    PlayItemBg();
}

void AudioManager::PlayItemBg() {
    if (!Bgm) return;
    if (AudioSource* itemBg = Channel(asItemBg)) itemBg->Play();
    if (AudioSource* bgm = Channel(asBgm)) bgm->Pause();
}

void AudioManager::StopItemBg() {
    if (AudioSource* itemBg = Channel(asItemBg)) itemBg->Stop();
    PlayBgm(true);
}

std::shared_ptr<engine::AudioClip> AudioManager::GetItemBgClicp() {
    AudioSource* itemBg = Channel(asItemBg);
    return itemBg ? itemBg->clip : nullptr;
}

float AudioManager::GetItemLength() {
    AudioSource* item = Channel(asItem);
    return item ? item->GetLength() : 0.0f;
}

float AudioManager::GetItemPos() {
    AudioSource* item = Channel(asItem);
    return item ? item->GetTime() : 0.0f;
}

void AudioManager::SetItemPos(float f) {
    if (AudioSource* item = Channel(asItem)) item->SetTime(f);
}

bool AudioManager::IsItemPlaying() {
    AudioSource* item = Channel(asItem);
    return item && item->IsPlaying();
}

bool AudioManager::IsItemValid() {
    AudioSource* item = Channel(asItem);
    return item && item->clip != nullptr;
}

void AudioManager::PlayItemName(std::shared_ptr<engine::AudioClip> clip) {
    if (AudioSource* name = Channel(asItemName)) {
        name->clip = std::move(clip);
        name->Play();
    }
}

void AudioManager::PlayItemName() {
    if (AudioSource* name = Channel(asItemName)) name->Play();
}

void AudioManager::PauseItemName() {
    if (AudioSource* name = Channel(asItemName)) name->Pause();
}

bool AudioManager::IsItemNamePlaying() {
    AudioSource* name = Channel(asItemName);
    return name && name->clip != nullptr && name->IsPlaying();
}

bool AudioManager::IsBgmPlaying() {
    AudioSource* bgm = Channel(asBgm);
    return bgm && bgm->IsPlaying();
}

void AudioManager::SetBgmFromHost(bool value) {
    // The flag has to be set before PlayBgm, which reads it.
    Bgm = value;
    PlayBgm(value);
}

void AudioManager::SetClickSoundFromHost(bool value) {
    ClickSound = value;
}

void AudioManager::SetSwitchesFromService(int isOpenAcoustics, int isOpenBackgroundSound) {
    // Only the value 1 turns a switch on; any other integer turns it off.
    Bgm = isOpenAcoustics == 1;
    SaveCore::Instance().SetBgm(Bgm);
    ClickSound = isOpenBackgroundSound == 1;
    SaveCore::Instance().SetSound(ClickSound);
}

void AudioManager::ToggleBgm() {
    Bgm = !Bgm;
    SaveCore::Instance().SetBgm(Bgm);
}

void AudioManager::ToggleClickSound() {
    ClickSound = !ClickSound;
    SaveCore::Instance().SetSound(ClickSound);
}

void AudioManager::LoadStoredSwitches() {
    Bgm = SaveCore::Instance().GetBgm();
    ClickSound = SaveCore::Instance().GetSound();
}

void AudioManager::FollowBgmSwitch(bool sceneMusic) {
    // When the item's music is the one to follow and the switch is off, StopItemBg also passes
    // through PlayBgm, which pauses the scene music, so both fall silent.
    if (sceneMusic)
        PlayBgm(Bgm);
    else if (Bgm)
        PlayItemBg();
    else
        StopItemBg();
}

void AudioManager::SetExploreRecordUploader(ExploreRecordUploader uploader) {
    Uploader() = std::move(uploader);
}

GLOBE_COMPONENT(AudioManager);
