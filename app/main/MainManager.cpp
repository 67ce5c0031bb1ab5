#include "app/main/MainManager.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>

#include "app/assets/AAManager.h"
#include "app/assets/AssetKeys.h"
#include "app/assets/CanvasDownload.h"
#include "app/audio/AudioManager.h"
#include "app/content/EarthWebRequest.h"
#include "app/globe/CamOp.h"
#include "app/globe/EarthExtention.h"
#include "app/main/LoadingPipeline.h"
#include "app/main/ViewSettings.h"
#include "app/startup/CrossPlatform.h"
#include "app/ui/UI3D.h"
#include "engine/assets/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/net/WebRequest.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;

MainManager* MainManager::Instance = nullptr;

void MainManager::Awake() {
    engine::Application::targetFrameRate = 60;
    Instance = this;
    InitDicSpeed();
    // The lambda captures nothing and reads Instance on each call, so after OnDestroy it yields
    // null rather than a pointer into a destroyed controller.
    EarthExtention::SetKnowledgeRecords(
        []() -> const Entities::Root* { return Instance ? &Instance->knRoot : nullptr; });
    // The download screen's way back to the host goes through the scene's bridge.
    CanvasDownload::SetBackToPlatform([] {
        if (CrossPlatform::Instance)
            CrossPlatform::Instance->BackToPlatform();
        else
            Log::Error("CrossPlatform 为空！");
    });
}

void MainManager::OnDestroy() {
    // Zero stands for no subscription, which is the state until the scene routine has finished
    // Load.
    if (_pathSubscription && CamOp::Intance) CamOp::Intance->onPathChanged.Remove(_pathSubscription);
    _pathSubscription = 0;
    // A newer controller may already have put itself in Instance, and clearing it unconditionally
    // would wipe out that one.
    if (Instance == this) Instance = nullptr;
}

void MainManager::Start() {
    // Not in Awake: the manager is the scene's first object, so the lights do not exist yet.
    if (engine::SceneObject* lights = engine::SceneObject::Find("Lights")) {
        modelLight = lights->FindChild("ModelLight");
        earthLight = lights->FindChild("EarthLight");
    }
    StartRoutine(StartRoutineOfScene());
}

engine::Routine MainManager::StartRoutineOfScene() {
    co_await InitConfig();
    co_await Load();
    // Subscribing after Load returns keeps path changes from reaching OnPathChanged while the
    // globe is still being built. Load returns after a failed run too, so the subscription is made
    // in that case as well.
    if (CamOp* cam = CamOp::Intance) {
        engine::Ref<MainManager> self = this;
        _pathSubscription = cam->onPathChanged.Add([self](float o, float n) {
            if (self) self->OnPathChanged(o, n);
        });
    } else {
        Log::Error("CamOp 为空！缩放不会改变地球的样子");
    }
}

engine::Routine MainManager::Load() {
    LoadingPipeline pipeline(*this);
    co_await pipeline.Run();
}

void MainManager::CheckUpdate() {
    // A temporary is enough because ReadUpdateList is an ordinary call, finished before the
    // statement ends. Load and DoUpdate need a named pipeline in their frames, since it must
    // survive their suspensions.
    if (!LoadingPipeline(*this).ReadUpdateList() && CanvasDownload::Instance)
        CanvasDownload::Instance->DownloadFailed();
    StartRoutine(DoUpdate());
}

engine::Routine MainManager::DoUpdate() {
    LoadingPipeline pipeline(*this);
    bool ok = false;
    co_await pipeline.DownloadUpdates(ok);
    // Load starts as a routine of its own instead of being awaited, so this frame and its pipeline
    // can end while the new run builds another.
    if (ok) StartRoutine(Load());
}

void MainManager::InitDicSpeed() {
    dicSpeed = {
        {"孟加拉虎", 20},
        {"斑马", 36},
        {"眼镜蛇", 7},
        {"番茄蛙", 12},
        {"瓶鼻海豚", 12},
        {"棕熊", 12},
        {"单峰骆驼", 5},
        {"加拿大雁", 10},
        {"猎豹", 15},
        {"扬子鳄", 8},
        {"小丑鱼", 12},
        {"鸵鸟", 5},
        {"斑点狗", 18},
        {"埃及猫", 12},
        {"英国斗牛犬", 18},
        {"欧洲野牛", 5},
        {"火烈鸟", 18},
        {"平背龟", 12},
        {"大熊猫", 12},
        {"长颈鹿", 8},
        {"大白鲨", 12},
        {"河马", 6},
        {"蜂鸟", 12},
        {"水母", 12},
        {"袋鼠", 8},
        {"肯氏龟", 15},
        {"东方白鹳", 15},
        {"鹦鹉", 12},
        {"北极熊", 5},
        {"浣熊", 12},
        {"丹顶鹤", 15},
        {"驯鹿", 8},
        {"犀牛", 8},
        {"环尾狐猴", 5},
        {"苏门答腊象", 6},
        {"巨嘴鸟", 10},
        {"水牛", 12},
        {"牦牛", 5},
        {"阿德利企鹅", 8},
        {"非洲狮", 5},
        {"非洲象", 5},
        {"阿拉伯马", 8},
        {"双峰骆驼", 5},
        {"爱因斯坦", 15},
        {"郑和", 4},
        {"孔子", 8},
        {"美式橄榄球", 10},
        {"芭蕾舞", 8},
        {"舞狮", 5},
        {"墨西哥流浪乐队", 12},
        {"俄罗斯套娃", 12},
        {"皮影戏", 3},
        {"跆拳道", 5},
        {"环法自行车赛", 18},
        {"北斗卫星", 10},
        {"中国空间站", 10},
        {"长征火箭", 10},
        {"客机", 12},
        {"深海潜水艇", 12},
        {"货轮", 15},
        {"联合收割机", 12},
        {"集装箱船", 12},
        {"阿拉伯单桅帆船", 12},
        {"独木舟", 15},
        {"电动汽车", 12},
        {"重型卡车", 12},
        {"高铁", 15},
        {"热气球", 12},
        {"邮轮", 10},
        {"极地运输车", 10},
        {"SpaceX星舰", 12},
        {"拖拉机", 10},
        {"野生动物游览车", 12},
        {"尼亚加拉瀑布", 12},
    };
}

// Linear scan for an exact name, first match winning: "猎豹" gives 15. On a miss the value is left
// untouched, so the caller must test the result or set a default beforehand.
bool MainManager::TryGetSpeed(const std::string& name, int32_t& value) const {
    for (const auto& [n, s] : dicSpeed)
        if (n == name) {
            value = s;
            return true;
        }
    return false;
}

namespace {

using TextCallback = EarthWebRequest::TextCallback;
using DocumentCallback = EarthWebRequest::DocumentCallback;
using Document = EarthWebRequest::Document;
// Decodes a document text and keeps the record aside (the error text, or empty when it
// decoded); `commit` then moves it into its field. The five fields are filled in their order at
// the end, so the routes document, the last one, being in means the whole configuration is.
struct Decode {
    std::function<std::string(std::string_view)> decode;
    std::function<void()> commit;
};

template <class T>
Decode Into(T& field, DecodeResult<T> (*parse)(std::string_view)) {
    auto kept = std::make_shared<std::optional<T>>();
    return {[kept, parse](std::string_view s) -> std::string {
                DecodeResult<T> r = parse(s);
                if (!r) return r.Error();
                *kept = std::move(r).Value();
                return {};
            },
            [kept, &field] {
                if (*kept) field = std::move(**kept);
                kept->reset();
            }};
}

// One document's route: what to request, the catalog key of its fallback text, the controller
// field that keeps that text's handle, and the decoder both sources share.
struct Row {
    Document document;
    const char* key;
    engine::Handle<engine::TextAsset>* handle;
    Decode decode;
};

// Stream formatting drops trailing zeros, so 2.5 reads "2.5 s" and 8.0 reads "8 s", where
// std::to_string would print six decimals.
std::string Seconds(double s) {
    std::ostringstream out;
    out << s;
    return out.str() + " s";
}

// Ends every document request still out when the configuration's time is up. Each then takes
// its failure path with the reason, and its configuration text; a reply coming later finds its
// transfer gone and changes nothing.
engine::Routine AbortAtDeadline(std::vector<std::shared_ptr<engine::WebRequest>> requests, double seconds) {
    // The wait runs on real time, so changing the game's time scale does not move the deadline.
    // The vector is this routine's own copy, which keeps the requests reachable after InitConfig
    // has moved its pointers away.
    co_await engine::WaitRealtime(float(seconds));
    int late = 0;
    for (const auto& r : requests)
        if (!r->IsDone()) {
            // Finished requests are left alone even if their row has not been taken yet. With two
            // of five done, three are aborted and the warning reports 3.
            r->Abort("no complete reply within the configuration deadline of " + Seconds(seconds));
            ++late;
        }
    if (late > 0)
        Log::Warning("InitConfig 截止时间 " + Seconds(seconds) + " 已到: " + std::to_string(late) +
                     " 个文档改用配置文本");
}

}  // namespace

engine::Routine MainManager::InitConfig() {
    Log::Info("InitConfig 开始");
    if (!earthWebRequest) {
        Log::Error("earthWebRequest 为空！");
        co_return;
    }
    Log::Info("开始请求 get3DList");
    const Row rows[] = {
        {Document::List3D, AssetKeys::get3DList, &txt3DHandle, Into(_3dRoot, &AAManager::Get3DConfig)},
        {Document::KN, AssetKeys::getExploreContent_KN, &txtKNHandle, Into(knRoot, &AAManager::GetKNConfig)},
        {Document::SC, AssetKeys::getExploreContent_SC, &txtSCHandle, Into(scRoot, &AAManager::GetSCConfig)},
        {Document::MOON, AssetKeys::getExploreContent_MOON, &txtMoonHandle, Into(moon, &AAManager::GetMoonConfig)},
        {Document::Line, AssetKeys::getExploreContent_Line, &txtLineHandle, Into(lineRoot, &AAManager::GetLineConfig)},
    };
    // The five go out together and share one deadline, so a slow service costs the start that
    // deadline at most rather than a timeout per document. When all five are in (or given up),
    // their replies are taken row by row in one frame, and the fallback texts of the ones that
    // failed load side by side: the log and the fallbacks read the same whatever order the
    // replies came in, and the start waits once for the slowest, never for each in turn.
    std::vector<std::shared_ptr<engine::WebRequest>> sent;
    for (const Row& row : rows) sent.push_back(earthWebRequest->SendDocument(row.document));
    engine::RoutineHandle deadline = StartRoutine(AbortAtDeadline(sent, ViewSettings::Current().configDeadline));
    constexpr size_t kRows = std::size(rows);
    auto out = [&] { return std::any_of(sent.begin(), sent.end(), [](const auto& r) { return !r->IsDone(); }); };
    while (out()) co_await engine::NextFrame();
    if (!earthWebRequest) {
        StopRoutine(deadline);
        co_return;
    }
    // Per row: 0 while the reply is out, 1 when it was taken, -1 when it failed. The callbacks
    // run from the client's own routine; should this object go first they must neither touch
    // it nor this routine's frame, so they only write here.
    auto outcome = std::make_shared<std::array<int, kRows>>();
    for (size_t i = 0; i < kRows; ++i) {
        const bool first = i == 0;
        std::weak_ptr<const void> alive = LifeToken();
        DocumentCallback onSuccess = [outcome, i, alive, first, decode = rows[i].decode.decode](const std::string& s) {
            (*outcome)[i] = 1;
            if (first) Log::Info("get3DList 网络成功");
            if (alive.expired()) return std::string();
            // A document that arrives but does not decode takes the client's failure path.
            return decode(s);
        };
        TextCallback onError = [outcome, i, first](const std::string& error) {
            (*outcome)[i] = -1;
            if (first) Log::Error("get3DList 网络失败: " + error);
        };
        StartRoutine(earthWebRequest->ReceiveDocument(std::move(sent[i]), std::move(onSuccess), std::move(onError)));
    }
    auto waiting = [&] { return std::any_of(outcome->begin(), outcome->end(), [](int o) { return o == 0; }); };
    while (waiting()) {
        // The client carries the replies; without it none will come.
        if (!earthWebRequest) {
            StopRoutine(deadline);
            co_return;
        }
        co_await engine::NextFrame();
    }
    StopRoutine(deadline);
    Log::Info(std::string("get3DList 协程返回, success1 = ") + ((*outcome)[0] > 0 ? "True" : "False"));

    for (size_t i = 0; i < kRows; ++i)
        if ((*outcome)[i] < 0) *rows[i].handle = engine::Assets::LoadAsync<engine::TextAsset>(rows[i].key);
    auto loading = [&] {
        for (size_t i = 0; i < kRows; ++i)
            if ((*outcome)[i] < 0 && !rows[i].handle->IsDone()) return true;
        return false;
    };
    while (loading()) co_await engine::NextFrame();
    for (size_t i = 0; i < kRows; ++i) {
        const Row& row = rows[i];
        if ((*outcome)[i] < 0) {
            engine::Handle<engine::TextAsset>& handle = *row.handle;
            if (auto text = handle.Result()) {
                if (std::string error = row.decode.decode(text->text); !error.empty())
                    Log::Error(std::string(row.key) + " 配置文本解析失败: " + error);
            } else {
                Log::Error(std::string(row.key) + " 配置文本加载失败: " + handle.Error());
            }
        }
        row.decode.commit();
    }
}

void MainManager::ReleaseHandle() {
    Log::Info("释放资源");
    // The lists hold pointers so that the fields themselves are released, not copies. They are
    // split by asset type because a braced list in a range-for needs a single element type.
    for (auto* h : {&txt3DHandle, &txtKNHandle, &txtSCHandle, &txtMoonHandle, &txtLineHandle}) h->Release();
    for (auto* h : {&saCountryHandle, &saCommonHandle, &saEarthCommonHandle, &saLineHandle, &sa3DHandle}) h->Release();
    for (auto& h : saHandles) h.Release();
    for (auto& h : goHandles) h.Release();
    for (auto* h : {&earthMainTexHandle, &earthSecondTexHandle, &earthMaskMapHandle, &earthEarthNightHandle})
        h->Release();
    if (aAManager) aAManager->ReleaseHandle();
}

GLOBE_COMPONENT(MainManager, FIELD(aAManager), FIELD(earthWebRequest), FIELD(audioManager), FIELD(uI3D), FIELD(goMoon),
                FIELD(modelParent), FIELD(spriteTemplate), FIELD(spriteCountryTemplate), FIELD(spriteGifTemplate),
                FIELD(postProcessing), FIELD(hightFactor), FIELD(hightOffset), FIELD(spritesScale),
                FIELD(spritesCountryScale), FIELD(scaleMin), FIELD(scaleMax), FIELD(earth1), FIELD(earth2),
                FIELD(ssEarthPath), FIELD(hyPath), FIELD(speed));
