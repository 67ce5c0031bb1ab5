#pragma once
// Queued loads by address: pictures, texts and audio clips, one request at a time per kind, in
// the order asked, each result handed to a callback. The category browser reads its local
// files through it; addresses go to the HTTP layer, which also reads "file://" addresses.
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routine/Routine.h"

namespace engine {
class AudioClip;
class Sprite;
}  // namespace engine

// One queued request.
template <class T>
struct TaskInfo {
    std::string Url;
    std::function<void(T)> SucFunc;             // may be empty
    std::function<void(std::string)> FailFunc;  // may be empty
};
struct TaskSprite : TaskInfo<std::shared_ptr<engine::Sprite>> {};
struct TaskText : TaskInfo<std::string> {};
struct TaskAudioClip : TaskInfo<std::shared_ptr<engine::AudioClip>> {};

// A loader of one kind: each frame, when idle, it takes the oldest request off its queue.
template <class Task>
class QueuedLoader : public engine::Behaviour {
public:
    std::string ParentPath;
    bool IsLoading = false;
    std::deque<Task> SpriteQue;  // the queue; the name is the same in all three loaders

    void Update() override {
        if (SpriteQue.empty() || IsLoading) return;
        Task task = std::move(SpriteQue.front());
        SpriteQue.pop_front();
        StartRoutine(Run(std::move(task)));
    }

protected:
    virtual engine::Routine Load(Task& task) = 0;

private:
    engine::Routine Run(Task task) {
        IsLoading = true;
        co_await Load(task);
        IsLoading = false;
    }
};

class AssetSprite : public QueuedLoader<TaskSprite> {
protected:
    // The picture's whole texture, readable, as a sprite with its pivot at the bottom middle.
    engine::Routine Load(TaskSprite& task) override;
};

class AssetText : public QueuedLoader<TaskText> {
protected:
    engine::Routine Load(TaskText& task) override;
};

class AssetAudioClip : public QueuedLoader<TaskAudioClip> {
public:
    // The packaged "audios" folder.
    AssetAudioClip();

protected:
    engine::Routine Load(TaskAudioClip& task) override;
};

class AssetMgr : public engine::Behaviour {
public:
    using SpriteCallback = std::function<void(std::shared_ptr<engine::Sprite>)>;
    using TextCallback = std::function<void(std::string)>;
    using ClipCallback = std::function<void(std::shared_ptr<engine::AudioClip>)>;
    using FailCallback = std::function<void(std::string)>;

    // On first use (and again after its scene is gone) creates the object "AssetMgr" with
    // the manager and its three loaders in the current world.
    static AssetMgr* Instance();

    // Sets the folder of the picture and text loaders to `root` + "/".
    void InitRoot(const std::string& root);
    // The address is built now, with the folder of this moment: `name` itself for a network
    // picture, else "file://" + folder + "textures/" + name.
    void GetSprite(const std::string& name, SpriteCallback sucFunc, FailCallback failFunc, bool isNetwork);
    void GetText(const std::string& name, TextCallback sucFunc, FailCallback failFunc);
    void GetAudioClip(const std::string& name, ClipCallback sucFunc, FailCallback failFunc);

    static AssetSprite* spriteMgr() { return _spriteMgr.get(); }
    static AssetText* textMgr() { return _textMgr.get(); }
    static AssetAudioClip* audioMgr() { return _audioMgr.get(); }

private:
    static engine::Ref<AssetMgr> _instance;
    static engine::Ref<AssetSprite> _spriteMgr;
    static engine::Ref<AssetText> _textMgr;
    static engine::Ref<AssetAudioClip> _audioMgr;
};
