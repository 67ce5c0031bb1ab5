/*
 * Lets a tap on either button post a form to the category service and writes the reply to the log.
 * Awake hooks the component to the Button on its own object, a click starts the Post routine, and
 * the routine waits for the request before it reads the result or text. No reply is kept between
 * clicks, so each click sends a new request.
 */
#include "app/browser/CategoryTestBtns.h"

#include "app/browser/BrowserRecords.h"
#include "app/content/EarthWebRequest.h"
#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "engine/net/WebRequest.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Controls.h"

using engine::Log;

namespace {

// Does nothing when the object has no Button. The listener holds a Ref and tests it at click time,
// so a component that is gone by then is not called.
template <class T, void (T::*Fn)()>
void BindOwnButton(T* self) {
    if (auto* b = self->gameObject()->template GetComponent<engine::Button>()) {
        engine::Ref<T> ref = self;
        b->onClick.AddListener([ref] {
            if (ref) (ref.get()->*Fn)();
        });
    }
}

// Sends the form, or says why nothing was sent; null when there is no answer to read.
std::shared_ptr<engine::WebRequest> Send(const char* path, const engine::WebForm& form) {
    std::string url = EarthWebRequest::CategoryUrl(path);
    if (url.empty()) {
        Log::Error(std::string(path) + ": no category service is set");
        return nullptr;
    }
    auto request = engine::WebRequest::Post(url, form);
    request->Send();
    return request;
}

}  // namespace

void GetParkBtn::Awake() {
    BindOwnButton<GetParkBtn, &GetParkBtn::ParkBtn_Post>(this);
}

void GetParkBtn::ParkBtn_Post() {
    StartRoutine(Post());
}

engine::Routine GetParkBtn::Post() {
    engine::WebForm form;
    form.AddField("categoryId", 3).AddField("page", 1).AddField("pageSize", 10);
    auto request = Send("/learning/earth/getExploreContentByCategoey", form);
    // Send has already logged the unset service, so the routine just ends.
    if (!request) co_return;
    co_await request;
    if (request->result() != engine::WebResult::Success) {
        Log::Error(Log::Outside(request->error()));
        co_return;
    }
    // The raw excerpt is logged before decoding, so a reply that cannot be decoded still shows
    // what arrived.
    Log::Info(Log::Excerpt(request->text()));
    std::optional<RootModel> root = DecodeRootModel(request->text());
    if (!root) {
        Log::Error(">>> 解析失败: data 为控");
        co_return;
    }
    for (const EarthExplainList& item : root->content.EarthExplainList) Log::Info(Log::Outside(item.name));
}

void BtnClick::Awake() {
    BindOwnButton<BtnClick, &BtnClick::ExplainBtn_Post>(this);
}

void BtnClick::ExplainBtn_Post() {
    StartRoutine(Post());
}

engine::Routine BtnClick::Post() {
    auto request = Send("/learning/earth/getCategoryList", engine::WebForm{});
    if (!request) co_return;
    co_await request;
    if (request->result() != engine::WebResult::Success)
        Log::Error(Log::Outside(request->error()));
    else
        Log::Info(Log::Excerpt(request->text()));
}

GLOBE_COMPONENT(GetParkBtn);
GLOBE_COMPONENT(BtnClick);
