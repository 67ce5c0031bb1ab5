/*
 * Implements the three loaders that QueuedLoader drives one task at a time, and the manager that
 * fills their queues. A Get call only builds a task with its address and appends it; the loader's
 * Update takes it off later, and Load fetches, decodes and reports through at most one of the two
 * callbacks. Manager and loaders sit on one scene object and are reached through static references
 * that Instance() fills; without them InitRoot and the Get calls do nothing.
 */
#include "app/assets/AssetMgr.h"

#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"
#include "engine/platform/Paths.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;

engine::Ref<AssetMgr> AssetMgr::_instance;
engine::Ref<AssetSprite> AssetMgr::_spriteMgr;
engine::Ref<AssetText> AssetMgr::_textMgr;
engine::Ref<AssetAudioClip> AssetMgr::_audioMgr;

namespace {
bool Succeeded(const engine::WebRequest& r) {
    return r.IsDone() && r.result() == engine::WebResult::Success;
}

// The packaged folder is given as a plain path on the desktop; the HTTP layer reads local
// files only through "file://" addresses. Anything else goes through unchanged.
std::string RequestAddress(const std::string& url) {
    if (url.find("://") == std::string::npos && !url.empty() && url.front() == '/') return "file://" + url;
    return url;
}
}  // namespace

// `task` refers to the object held in QueuedLoader::Run, whose frame waits for this routine, so
// the reference stays valid across the co_await.
engine::Routine AssetSprite::Load(TaskSprite& task) {
    auto request = engine::WebRequest::Get(RequestAddress(task.Url));
    request->Send();
    co_await request;
    // One variable serves both ways to fail: the request's own error, or a good reply whose bytes
    // do not decode. Success leaves through co_return, so the last line is reached only on
    // failure. Unlike the other two loaders, this one puts the address in front of the message.
    std::string error = request->error();
    if (Succeeded(*request)) {
        // Decoded here rather than by the request so that the picture stays readable.
        auto texture = engine::Texture::FromEncodedBytes(request->data(), task.Url);
        if (texture) {
            texture->isReadable = true;
            auto sprite =
                engine::Sprite::Create(texture, engine::Rect(0, 0, float(texture->width()), float(texture->height())),
                                       engine::Vector2(0.5f, 0.0f));
            if (task.SucFunc) task.SucFunc(sprite);
            co_return;
        }
        error = "the picture does not decode";
    }
    if (task.FailFunc) task.FailFunc(task.Url + ":" + error);
}

engine::Routine AssetText::Load(TaskText& task) {
    auto request = engine::WebRequest::Get(RequestAddress(task.Url));
    request->Send();
    co_await request;
    if (Succeeded(*request)) {
        if (task.SucFunc) task.SucFunc(request->text());
    } else if (task.FailFunc) {
        task.FailFunc(request->error());
    }
}

AssetAudioClip::AssetAudioClip() {
    // Already carries the scheme and the closing slash, so GetAudioClip only appends the name.
    // InitRoot leaves this folder alone.
    ParentPath = "file://" + engine::Paths::PackagedDataDir().string() + "/audios/";
}

engine::Routine AssetAudioClip::Load(TaskAudioClip& task) {
    Log::Info("Download >>> " + Log::Outside(task.Url));
    auto request = engine::WebRequest::Get(RequestAddress(task.Url));
    request->Send();
    co_await request;
    std::string error = request->error();
    if (Succeeded(*request)) {
        engine::AudioClipResult clip =
            engine::AudioClip::FromMpegBytes(request->data(), task.Url.substr(task.Url.rfind('/') + 1));
        if (clip.clip) {
            if (task.SucFunc) task.SucFunc(clip.clip);
            co_return;
        }
        error = clip.error;
    }
    if (task.FailFunc) task.FailFunc(error);
}

AssetMgr* AssetMgr::Instance() {
    // The reference reads as null once its object is gone. The code below then sets all four
    // references together, so they never point into different objects. Without a world the result
    // is null, which callers have to check.
    if (AssetMgr* mgr = _instance.get()) return mgr;
    engine::World* world = engine::World::Current();
    if (!world) {
        Log::Error("AssetMgr: no world to live in");
        return nullptr;
    }
    engine::SceneObject* obj = world->CreateObject("AssetMgr");
    _instance = obj->AddComponent<AssetMgr>();
    _spriteMgr = obj->AddComponent<AssetSprite>();
    _textMgr = obj->AddComponent<AssetText>();
    _audioMgr = obj->AddComponent<AssetAudioClip>();
    return _instance.get();
}

void AssetMgr::InitRoot(const std::string& root) {
    if (_spriteMgr) _spriteMgr->ParentPath = root + "/";
    if (_textMgr) _textMgr->ParentPath = root + "/";
}

void AssetMgr::GetSprite(const std::string& name, SpriteCallback sucFunc, FailCallback failFunc, bool isNetwork) {
    // Without a loader the request is dropped and neither callback runs; the text and audio
    // versions do the same.
    if (!_spriteMgr) return;
    TaskSprite task;
    task.Url = isNetwork ? name : "file://" + _spriteMgr->ParentPath + "textures/" + name;
    task.SucFunc = std::move(sucFunc);
    task.FailFunc = std::move(failFunc);
    _spriteMgr->SpriteQue.push_back(std::move(task));
}

void AssetMgr::GetText(const std::string& name, TextCallback sucFunc, FailCallback failFunc) {
    if (!_textMgr) return;
    TaskText task;
    task.Url = _textMgr->ParentPath + name;
    task.SucFunc = std::move(sucFunc);
    task.FailFunc = std::move(failFunc);
    _textMgr->SpriteQue.push_back(std::move(task));
}

void AssetMgr::GetAudioClip(const std::string& name, ClipCallback sucFunc, FailCallback failFunc) {
    if (!_audioMgr) return;
    TaskAudioClip task;
    task.Url = _audioMgr->ParentPath + name;
    task.SucFunc = std::move(sucFunc);
    task.FailFunc = std::move(failFunc);
    _audioMgr->SpriteQue.push_back(std::move(task));
}

GLOBE_COMPONENT(AssetMgr);
GLOBE_COMPONENT(AssetSprite);
GLOBE_COMPONENT(AssetText);
GLOBE_COMPONENT(AssetAudioClip);
