#pragma once
// The globe scene's five sound channels and the two user switches that gate them.
//
// Each channel is an audio source on a child object, found by name when the manager is
// created: "asBgm" (the scene music, looping, clip set in the scene), "asClickSound" (clip set
// in the scene), "asItem" (the open item's narration), "asItemName" (an item's spoken name) and
// "asItemBg" (an item's own music). The manager never changes a source's volume, mute or loop:
// the switches act only by not starting, pausing or stopping sources.
//
// Who writes the switches, and what follows:
//
//   writer                               Bgm      ClickSound  stored  then
//   host message 1002 "bgm"              value    -           no      PlayBgm(value)
//   host message 1003 "sound"            -        value       no      nothing
//   service switches (one second after   ==1      ==1         yes     settings refresh, then
//     loading)                                                        FollowBgmSwitch(no detail view)
//   settings button "bg/btnBgm"          toggled  -           yes     settings refresh, then
//                                                                     FollowBgmSwitch(no detail view
//                                                                     and not the route topic)
//   settings button "bg/btnSound"        -        toggled     yes     settings refresh
//   settings refresh                     stored   stored      (read)  icons refreshed
//
// The buttons also send both switches to the content service; that and the icons are the
// main UI's. Host values are live only: the next settings refresh puts the stored ones back.
#include <functional>
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSourceComponent.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

class AudioManager : public engine::Behaviour {
public:
    // Set in Awake, cleared in OnDestroy.
    static AudioManager* Instance;

    engine::Ref<engine::AudioSourceComponent> asBgm;
    engine::Ref<engine::AudioSourceComponent> asClickSound;
    engine::Ref<engine::AudioSourceComponent> asItem;
    engine::Ref<engine::AudioSourceComponent> asItemName;
    engine::Ref<engine::AudioSourceComponent> asItemBg;

    // False while a narration is meant to be running; the detail view sets it once it has
    // handled the end of a narration, and both PlayItem forms clear it.
    bool isItemStop = false;
    // Content id of the narration last started with a positive id, and its language
    // (0 Chinese, 1 English). The id is kept across uploads: later pauses report against it.
    int explainId = 0;
    int lang = 0;
    bool Bgm = false;
    bool ClickSound = false;

    void Awake() override;
    void OnDestroy() override;

    // Pauses the scene music when the switch or `b` is off; otherwise starts it unless it is
    // already playing (a paused track goes on from where it was).
    void PlayBgm(bool b);
    void PlayClickSound();

    void PlayItem(std::shared_ptr<engine::AudioClip> ac, int explainId, int lang, bool isNewPlay);
    // Resumes the narration from where it was paused.
    void PlayItem();
    // Reports the listening time so far, then pauses.
    void PauseItem();
    // Reports the whole clip's length (`full`) or the position so far, in whole seconds, as
    // the Chinese or the English duration by `lang`. Nothing is sent before a positive id.
    void UploadExploreRecord(bool full);

    // The item's own music ducks the scene music: starting it pauses asBgm, stopping it resumes
    // asBgm. With the music switch off the clip is only set.
    void PlayItemBg(std::shared_ptr<engine::AudioClip> ac);
    void PlayItemBg();
    void StopItemBg();
    std::shared_ptr<engine::AudioClip> GetItemBgClicp();

    // Seconds; 0 without a clip (callers test IsItemValid first).
    float GetItemLength();
    float GetItemPos();
    void SetItemPos(float f);
    bool IsItemPlaying();
    bool IsItemValid();

    void PlayItemName(std::shared_ptr<engine::AudioClip> clip);
    void PlayItemName();
    void PauseItemName();
    bool IsItemNamePlaying();
    bool IsBgmPlaying();

    // ---- the switch writers of the table above ----
    void SetBgmFromHost(bool value);
    void SetClickSoundFromHost(bool value);
    // Sets both switches from the service's integers and stores them.
    void SetSwitchesFromService(int isOpenAcoustics, int isOpenBackgroundSound);
    // The settings buttons: toggle the live switch and store it.
    void ToggleBgm();
    void ToggleClickSound();
    // The settings refresh: the stored switches become the live ones. The first runs when the
    // main UI starts, at the end of the loading pipeline, followed by PlayBgm(Bgm).
    void LoadStoredSwitches();
    // After the music switch changed by the service or the music button: when the scene music
    // is the one to follow it (`sceneMusic`), PlayBgm with the switch; otherwise the item's own
    // music is resumed when the switch is on and stopped when it is off.
    void FollowBgmSwitch(bool sceneMusic);

    // Where listening records go instead of the content client's UploadExploreRecord
    // (explainId, duration, durationEn); an empty one goes back to the content client.
    using ExploreRecordUploader = std::function<void(int explainId, int duration, int durationEn)>;
    static void SetExploreRecordUploader(ExploreRecordUploader uploader);

private:
    engine::AudioSource* Channel(const engine::Ref<engine::AudioSourceComponent>& channel) const;
};
