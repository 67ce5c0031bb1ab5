/*
 * Runs the content service's requests as routines on this component. Document fetches all end in
 * SendGetRequest, which waits for the reply, checks the transfer, then the envelope, and only then
 * offers the body to the success callback; a failure at any of these stages is logged and goes to
 * the error callback. The sound switches and the listening record go out as form posts built by
 * AuthorisedPost, and their routines end early when it gives null. Those posts have no error
 * callback, so their failures show only in the log.
 */
#include "app/content/EarthWebRequest.h"

#include <memory>

#include "app/content/EarthCore.h"
#include "app/content/ServiceEnvelope.h"
#include "app/main/ViewSettings.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "engine/scene/ComponentRegistry.h"

using namespace engine;

EarthWebRequest* EarthWebRequest::Instance = nullptr;

namespace {

// A text from the service as callers get it: they log what they are given, so it comes
// without the token (the log removes it from its own lines anyway), on one line and short.
std::string ForCallers(std::string_view text) {
    return Log::Excerpt(text);
}

// The authorised POST, or null when there is no token yet. Setting the header then fails
// with the web layer's own error line; the caller writes none of its own.
std::shared_ptr<WebRequest> AuthorisedPost(const std::string& url, const WebForm& form) {
    auto request = WebRequest::Post(url, form);
    // Points into the shared token, or is null when none is stored; it is used at once, before the
    // token can be replaced.
    const std::string* token = EarthCore::token ? &*EarthCore::token : nullptr;
    if (!request->SetRequestHeader("Authorization", token)) return nullptr;
    return request;
}

}  // namespace

void EarthWebRequest::Awake() {
    Instance = this;
}

void EarthWebRequest::OnDestroy() {
    // Cleared only while it still points here: if a second instance has run Awake since, Instance
    // is that one's and must survive this destruction.
    if (Instance == this) Instance = nullptr;
}

namespace {
// Strips every trailing slash from the base, so "base//" with "/list" gives "base/list". The path
// must bring its own leading slash, since none is added.
std::string JoinBase(std::string base, std::string_view path) {
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(path);
}
}  // namespace

std::string EarthWebRequest::ServiceUrl(std::string_view path) {
    return JoinBase(ViewSettings::Current().contentBase, path);
}

std::string EarthWebRequest::CategoryUrl(std::string_view path) {
    const std::string& base = ViewSettings::Current().categoryBase;
    // An unset base must stay an empty result; joining it would give the bare path.
    return base.empty() ? std::string() : JoinBase(base, path);
}

namespace {
const char* DocumentPath(EarthWebRequest::Document document) {
    switch (document) {
        case EarthWebRequest::Document::List3D:
            return "/qvrmonew/explore/get3DList";
        case EarthWebRequest::Document::KN:
            return "/qvrmonew/explore/getExploreContentKN";
        case EarthWebRequest::Document::SC:
            return "/qvrmonew/explore/getExploreContentSC";
        case EarthWebRequest::Document::MOON:
            return "/qvrmonew/explore/getExploreContentMOON";
        // Leaves the switch for the return below it, which also gives the function a result on
        // every path.
        case EarthWebRequest::Document::Line:
            break;
    }
    return "/qvrmonew/explore/getExploreContentLine";
}
}  // namespace

std::shared_ptr<WebRequest> EarthWebRequest::SendDocument(Document document) {
    return StartGet(ServiceUrl(DocumentPath(document)));
}

// `sent` must not be null here, unlike in SendGetRequest, because the address is read from it.
Routine EarthWebRequest::ReceiveDocument(std::shared_ptr<WebRequest> sent, DocumentCallback onSuccess,
                                         TextCallback onError) {
    // Copied in a statement of its own because the call below moves `sent` away, and the order in
    // which arguments are evaluated is not fixed.
    std::string url = sent->url();
    // The exchange runs as a separate routine started on this object, and this one merely waits
    // for it, whichever object's routine is awaiting here.
    RoutineHandle request =
        StartRoutine(SendGetRequest(std::move(url), std::move(onSuccess), std::move(onError), std::move(sent)));
    co_await request;
}

// Takes the path as an owned string, so the coroutine's frame holds it however late the body
// starts.
Routine EarthWebRequest::FetchDocument(std::string path, DocumentCallback onSuccess, TextCallback onError) {
    RoutineHandle request = StartRoutine(SendGetRequest(ServiceUrl(path), std::move(onSuccess), std::move(onError)));
    co_await request;
}

Routine EarthWebRequest::get3DList(DocumentCallback onSuccess, TextCallback onError) {
    return FetchDocument(DocumentPath(Document::List3D), std::move(onSuccess), std::move(onError));
}

Routine EarthWebRequest::getExploreContentKN(DocumentCallback onSuccess, TextCallback onError) {
    return FetchDocument(DocumentPath(Document::KN), std::move(onSuccess), std::move(onError));
}

Routine EarthWebRequest::getExploreContentSC(DocumentCallback onSuccess, TextCallback onError) {
    return FetchDocument(DocumentPath(Document::SC), std::move(onSuccess), std::move(onError));
}

Routine EarthWebRequest::getExploreContentMOON(DocumentCallback onSuccess, TextCallback onError) {
    return FetchDocument(DocumentPath(Document::MOON), std::move(onSuccess), std::move(onError));
}

Routine EarthWebRequest::getExploreContentLine(DocumentCallback onSuccess, TextCallback onError) {
    return FetchDocument(DocumentPath(Document::Line), std::move(onSuccess), std::move(onError));
}

void EarthWebRequest::GetRequest(std::string url, DocumentCallback onSuccess, TextCallback onError) {
    StartRoutine(SendGetRequest(std::move(url), std::move(onSuccess), std::move(onError)));
}

std::shared_ptr<WebRequest> EarthWebRequest::StartGet(const std::string& url) {
    Log::Info("[SendGetRequest] 开始请求: " + url);
    auto request = WebRequest::Get(url);
    // The limit has to be in place before the request is sent.
    request->SetMaxBytes(kDocumentMaxBytes);
    request->Send();
    return request;
}

Routine EarthWebRequest::SendGetRequest(std::string url, DocumentCallback onSuccess, TextCallback onError,
                                        std::shared_ptr<WebRequest> sent) {
    // A request that was sent earlier is only awaited, so it is neither sent nor logged as started
    // a second time.
    auto request = sent ? std::move(sent) : StartGet(url);
    co_await request;

    if (request->result() != WebResult::Success) {
        // Cleaned once, so that the log line and the callback carry the same text.
        const std::string error = ForCallers(request->error());
        Log::Error("[SendGetRequest] HTTP 请求失败: " + url + ", 错误: " + error);
        if (onError) onError(error);
        co_return;
    }

    // A reference into the request, not a copy; the local `request` keeps it alive through the
    // callbacks below.
    const std::string& body = request->text();
    Log::Info("[SendGetRequest] HTTP 请求成功: " + url + ", 响应长度: " + std::to_string(CharacterCount(body)));
    // Shared by the two ways a body can be unreadable: the envelope check cannot parse it, or the
    // success callback refuses it. The reason is cleaned before it reaches either the log or the
    // caller.
    auto unreadable = [&](const std::string& reason) {
        std::string what = ForCallers(reason);
        Log::Error("[SendGetRequest] JSON 解析失败: " + url + ", 错误: " + what + ", 原始响应: " + Log::Excerpt(body));
        if (onError) onError("JSON 解析失败: " + what);
    };
    EnvelopeCheck check = CheckServiceEnvelope(body);
    switch (check.outcome) {
        case EnvelopeCheck::Outcome::MissingState:
            Log::Error("[SendGetRequest] 响应格式异常: " + url + ", 缺少 state 字段, 原始响应: " + Log::Excerpt(body));
            if (onError) onError("响应格式异常，缺少 state 字段");
            break;
        case EnvelopeCheck::Outcome::ParseError:
            unreadable(check.error);
            break;
        // The service answered but reported a failure of its own, so the caller gets the service's
        // message without the state number, which is only logged.
        case EnvelopeCheck::Outcome::ServiceError: {
            const std::string message = ForCallers(check.message);
            Log::Error("[SendGetRequest] 业务失败 (state=" + std::to_string(check.state) + "), url: " + url +
                       ", 消息: " + message);
            if (onError) onError(message);
            break;
        }
        case EnvelopeCheck::Outcome::Success:
            Log::Info("[SendGetRequest] 业务成功 (state=200): " + url);
            // An empty string from the callback means the document was taken. A reason such as
            // "content: expected a list" is instead logged as a parse failure and passed to
            // onError, so both callbacks run for that one reply.
            if (onSuccess)
                if (std::string refused = onSuccess(body); !refused.empty()) unreadable(refused);
            break;
    }
}

void EarthWebRequest::getEarthAcoustics(SwitchCallback onSuccess) {
    StartRoutine(GetEarthAcousticsRoutine(std::move(onSuccess)));
}

Routine EarthWebRequest::GetEarthAcousticsRoutine(SwitchCallback onSuccess) {
    const std::string url = ServiceUrl("/testqvrfour/explore/getEarthAcoustics");
    auto request = AuthorisedPost(url, WebForm());
    // Without a token the routine ends here and onSuccess is never called, so a caller cannot
    // count on an answer.
    if (!request) co_return;
    request->Send();
    co_await request;
    if (request->result() != WebResult::Success) {
        Log::Info("获取开关状态,url:" + url + "错误:" + Log::Outside(request->error()));
        co_return;
    }
    Log::Info("获取开关状态,url:" + url + ",返回:" + Log::Excerpt(request->text()));
    // The zeros are only initial values: they reach the callback only after ReadSoundSwitches has
    // returned true, so a failed read is never reported as both switches being off.
    int isOpenAcoustics = 0, isOpenBackgroundSound = 0;
    std::string error;
    if (!ReadSoundSwitches(request->text(), isOpenAcoustics, isOpenBackgroundSound, error)) {
        Log::Error("获取开关状态失败: " + Log::Excerpt(error));
        co_return;
    }
    if (onSuccess) onSuccess(isOpenAcoustics, isOpenBackgroundSound);
}

void EarthWebRequest::saveEarthAcoustics(int isOpenAcoustics, int isOpenBackgroundSound) {
    StartRoutine(SaveEarthAcousticsRoutine(isOpenAcoustics, isOpenBackgroundSound));
}

// Sends both switches in each request, so a caller changing one must also pass the current value
// of the other.
Routine EarthWebRequest::SaveEarthAcousticsRoutine(int isOpenAcoustics, int isOpenBackgroundSound) {
    const std::string url = ServiceUrl("/testqvrfour/explore/saveEarthAcoustics");
    WebForm form;
    form.AddField("isOpenAcoustics", isOpenAcoustics).AddField("isOpenBackgroundSound", isOpenBackgroundSound);
    auto request = AuthorisedPost(url, form);
    if (!request) co_return;
    request->Send();
    co_await request;
    // Built once for both outcomes, so that a failed save can be matched to the values it tried to
    // store.
    std::string line = "设置开关状态,url:" + url + ",isOpenAcoustics:" + std::to_string(isOpenAcoustics) +
                       ",isOpenBackgroundSound:" + std::to_string(isOpenBackgroundSound);
    if (request->result() != WebResult::Success)
        Log::Info(line + ", 错误:" + Log::Outside(request->error()));
    else
        Log::Info(line + ", 返回:" + Log::Excerpt(request->text()));
}

void EarthWebRequest::UploadExploreRecord(int explainId, int duration, int durationEn) {
    // The service keeps listening time per narration; reporting it is what the record is for.
    StartRoutine(UploadExploreRecord_Request(explainId, duration, durationEn));
}

// Can be awaited directly by a caller that needs to know when the report has ended, though not
// whether it succeeded. A call with 7 and 30 sends explainId 7, listeningDuration 30 and
// listeningDurationEn 0, since the default is sent as a field, not left out.
Routine EarthWebRequest::UploadExploreRecord_Request(int explainId, int duration, int durationEn) {
    const std::string url = ServiceUrl("/learning/earth/saveExploreEarthListeningRecord");
    WebForm form;
    form.AddField("explainId", explainId)
        .AddField("listeningDuration", duration)
        .AddField("listeningDurationEn", durationEn);
    auto request = AuthorisedPost(url, form);
    if (!request) co_return;
    request->Send();
    co_await request;
    std::string line = "音频上报,url:" + url + ",explainId:" + std::to_string(explainId) +
                       ",duration:" + std::to_string(duration) + ",durationEn:" + std::to_string(durationEn);
    // Either outcome ends the routine after one log line; a failed report is not sent again from
    // here.
    if (request->result() != WebResult::Success)
        Log::Info(line + "错误:" + Log::Outside(request->error()));
    else
        Log::Info(line + "返回:" + Log::Excerpt(request->text()));
}

GLOBE_COMPONENT(EarthWebRequest);
