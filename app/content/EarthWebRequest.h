#pragma once
// The globe scene's client of the content service: the five content documents through one
// generic GET that checks the service envelope, the user's two sound switches, and the
// listening-record report. It hands raw document text to its callers, who decode it.
//
// Every address is the content service's base address (ViewSettings::contentBase) and a
// fixed path. Authorised requests carry EarthCore::token in the Authorization header and are
// not sent while there is none. No log line written here carries the token.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/routine/Routine.h"

namespace engine {
class WebRequest;
}

class EarthWebRequest : public engine::Behaviour {
public:
    // Either callback may be empty and is then skipped.
    using TextCallback = std::function<void(const std::string&)>;
    // A document's success callback: the reason it refuses the text (a document that arrives
    // but does not decode), or empty when it took it.
    using DocumentCallback = std::function<std::string(const std::string&)>;
    using SwitchCallback = std::function<void(int isOpenAcoustics, int isOpenBackgroundSound)>;

    // Set in Awake, cleared in OnDestroy.
    static EarthWebRequest* Instance;

    void Awake() override;
    void OnDestroy() override;
    void Update() override {}

    // The five documents. Each routine starts the generic GET on this object and ends when
    // it ends; the caller co_awaits it. Exactly one callback runs per request, unless the
    // success callback refuses the text: then onError follows it, as for a reply that is not
    // JSON. If this object is destroyed first, neither runs.
    engine::Routine get3DList(DocumentCallback onSuccess, TextCallback onError);
    engine::Routine getExploreContentKN(DocumentCallback onSuccess, TextCallback onError);
    engine::Routine getExploreContentSC(DocumentCallback onSuccess, TextCallback onError);
    engine::Routine getExploreContentMOON(DocumentCallback onSuccess, TextCallback onError);
    engine::Routine getExploreContentLine(DocumentCallback onSuccess, TextCallback onError);

    // The five documents fetched together: SendDocument sends a request at once (logging its
    // start), ReceiveDocument checks, logs and hands on its reply as the five routines above
    // do, only once it is awaited. Documents sent together are thus reported in the order they
    // are received in, whatever order their replies come in. A request aborted before it ended
    // is reported as a failed transfer with the abort's reason.
    enum class Document { List3D, KN, SC, MOON, Line };
    std::shared_ptr<engine::WebRequest> SendDocument(Document document);
    engine::Routine ReceiveDocument(std::shared_ptr<engine::WebRequest> sent, DocumentCallback onSuccess,
                                    TextCallback onError);

    // Largest document reply taken. The largest of the five is some 200 KB; 16 MB leaves room
    // for many times the content while a hostile or broken reply cannot take the memory with it.
    static constexpr int64_t kDocumentMaxBytes = int64_t(16) << 20;

    // Start their routine and return at once. getEarthAcoustics calls onSuccess only with a
    // well-formed reply; saveEarthAcoustics only logs the outcome.
    void getEarthAcoustics(SwitchCallback onSuccess);
    void saveEarthAcoustics(int isOpenAcoustics, int isOpenBackgroundSound);

    // Sends the listening record (the report below); without a login token nothing is sent.
    void UploadExploreRecord(int explainId, int duration, int durationEn = 0);
    engine::Routine UploadExploreRecord_Request(int explainId, int duration, int durationEn = 0);

    // The generic GET for any address: GetRequest starts it and returns at once.
    void GetRequest(std::string url, DocumentCallback onSuccess, TextCallback onError);
    // `sent`, when given, is a request StartGet already sent for `url`.
    engine::Routine SendGetRequest(std::string url, DocumentCallback onSuccess, TextCallback onError,
                                   std::shared_ptr<engine::WebRequest> sent = nullptr);

    // The content service's base address with `path` after it.
    static std::string ServiceUrl(std::string_view path);
    // The category service's base address (ViewSettings::categoryBase) with `path` after it:
    // where the category browser's paged lists, category list and search are asked for
    // ("/learning/earth/getExploreContentByCategoey", "/learning/earth/getCategoryList",
    // "/learning/earth/getExploreContentBySearch"). Empty when no category service is set, so
    // that nothing is sent to a bare path.
    static std::string CategoryUrl(std::string_view path);

private:
    // Logs the start of a GET and sends it, with the document size limit.
    static std::shared_ptr<engine::WebRequest> StartGet(const std::string& url);
    engine::Routine FetchDocument(std::string path, DocumentCallback onSuccess, TextCallback onError);
    engine::Routine GetEarthAcousticsRoutine(SwitchCallback onSuccess);
    engine::Routine SaveEarthAcousticsRoutine(int isOpenAcoustics, int isOpenBackgroundSound);
};
