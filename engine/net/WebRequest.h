#pragma once
// HTTP and file requests over libcurl's multi interface. Nothing blocks: a WebClient is pumped
// once per frame on the main thread (InstallWebPump), transfers advance inside that pump, and
// completion callbacks and streamed chunks are delivered there too.
//
//   auto req = WebRequest::Get(url);
//   req->Send();
//   co_await req;                       // a routine resumes once req->IsDone()
//   if (req->result() == WebResult::Success) Use(req->text());
//
// Every request has a connect timeout, a stall timeout (no byte moved for that long), a floor
// on its transfer speed and a limit on its whole duration (WebTimeouts), so a server that
// accepts a connection and never answers, or drips its reply, ends in ConnectionError instead
// of leaving its caller waiting for ever. Every reply has a size limit too: bytes past it are
// never read. TLS peers and host names are always verified.
// Header values are never written to the log.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/DownloadStatus.h"

namespace engine {

class WebClient;

enum class WebResult {
    InProgress,
    Success,
    ConnectionError,      // no connection, a timeout, a failure while sending or receiving
    ProtocolError,        // the server answered with an HTTP status of 400 or above
    DataProcessingError,  // the bytes arrived but their consumer (chunk or texture hook) refused them
};
const char* WebResultName(WebResult r);

// Fields of an application/x-www-form-urlencoded body, in the order they were added.
class WebForm {
public:
    WebForm& AddField(std::string name, std::string value);
    WebForm& AddField(std::string name, int value) { return AddField(std::move(name), std::to_string(value)); }
    const std::vector<std::pair<std::string, std::string>>& Fields() const { return _fields; }
    // "a=1&b=x%20y": every byte but A-Z a-z 0-9 - . _ ~ is percent-encoded.
    std::string Encode() const;

private:
    std::vector<std::pair<std::string, std::string>> _fields;
};
std::string UrlEscape(std::string_view text);

// Receives streamed bytes as they arrive (on the main thread, during the pump). Returning
// false ends the request with DataProcessingError and `error` as its error text.
using WebChunkFn = std::function<bool(std::span<const uint8_t> chunk, std::string& error)>;

// Turns the bytes of a finished texture download into the renderer's texture. Installed by the
// renderer (SetTextureDecoder); the request keeps what it returns. Returning null fails the
// request with DataProcessingError and `error`.
using WebTextureDecoder = std::function<std::shared_ptr<void>(std::span<const uint8_t> bytes, std::string& error)>;

class WebRequest : public std::enable_shared_from_this<WebRequest> {
public:
    enum class Kind { Text, Texture, Audio };

    static std::shared_ptr<WebRequest> Get(std::string url);
    // The body is kept; once it is complete the installed texture decoder runs over it.
    static std::shared_ptr<WebRequest> GetTexture(std::string url);
    // Chunks go to `onChunk` as they arrive so that a clip can decode while it downloads; the
    // body is not kept unless KeepBody(true) is asked for.
    static std::shared_ptr<WebRequest> GetAudio(std::string url, WebChunkFn onChunk);
    static std::shared_ptr<WebRequest> Post(std::string url, const WebForm& form);
    static std::shared_ptr<WebRequest> Post(std::string url, std::string body, std::string contentType);

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Refuses (false, with an engine error line naming the header but never its value) a
    // missing value, an empty or malformed name, and a value holding a line break.
    bool SetRequestHeader(std::string_view name, const std::string* value);
    bool SetRequestHeader(std::string_view name, std::string_view value) {
        std::string v(value);
        return SetRequestHeader(name, &v);
    }
    // Seconds; values from the client (the deployment settings) apply when these are not set.
    void SetConnectTimeout(double seconds) { _connectTimeout = seconds; }
    void SetStallTimeout(double seconds) { _stallTimeout = seconds; }
    // Limit on the whole transfer; 0 (the default) takes the client's (WebTimeouts::requestSeconds).
    void SetTimeout(double seconds) { _timeout = seconds; }
    // Largest reply body taken, in bytes. A reply that declares a larger Content-Length, or
    // sends more, is stopped there (what came is dropped) and ends in ConnectionError with
    // LimitError(bytes) as its error text. 0 (the default) means kDefaultMaxBytes.
    void SetMaxBytes(int64_t bytes) { _maxBytes = bytes; }
    int64_t maxBytes() const { return _maxBytes > 0 ? _maxBytes : kDefaultMaxBytes; }
    // For a request whose caller sets no limit of its own: nothing the view fetches comes near it,
    // and no reply can take the process's memory with it.
    static constexpr int64_t kDefaultMaxBytes = int64_t(64) << 20;
    // "Reply larger than the limit of 16 MB (16777216 bytes)".
    static std::string LimitError(int64_t bytes);
    void KeepBody(bool keep) { _keepBody = keep; }
    // Runs on the main thread during the pump, once, when the request is done.
    void SetOnComplete(std::function<void(WebRequest&)> fn) { _onComplete = std::move(fn); }

    // Starts the transfer on `client` (the default one when null). Sending twice does nothing.
    // Completion is never reported from inside Send: at the earliest in the next pump.
    void Send(WebClient* client = nullptr);
    // Ends the transfer now; the request completes as ConnectionError with `reason` as its error.
    // A transfer that already ended keeps its own outcome.
    void Abort(std::string reason = "Request aborted");
    // Pumps the request's client until this request is done or `maxSeconds` (when >= 0)
    // have passed; for tools and tests. Returns IsDone().
    bool WaitForCompletion(double maxSeconds = -1);

    bool IsDone() const { return _result != WebResult::InProgress; }
    bool isDone() const { return IsDone(); }
    WebResult result() const { return _result; }
    // Transfer error text; for ProtocolError the status line, e.g. "HTTP/1.1 404 Not Found".
    const std::string& error() const { return _error; }
    long responseCode() const { return _responseCode; }
    const std::string& url() const { return _url; }
    Kind kind() const { return _kind; }
    const std::string& method() const { return _method; }

    // The body as received (UTF-8 text for text replies).
    const std::string& text() const { return _body; }
    std::span<const uint8_t> data() const { return {reinterpret_cast<const uint8_t*>(_body.data()), _body.size()}; }
    // A response header by name, case-insensitive; empty when absent.
    std::string GetResponseHeader(std::string_view name) const;
    template <class T>
    std::shared_ptr<T> texture() const {
        return std::static_pointer_cast<T>(_texture);
    }
    bool hasTexture() const { return bool(_texture); }

    int64_t downloadedBytes() const { return _downloaded; }
    // From Content-Length; -1 while unknown.
    int64_t totalBytes() const { return _total; }
    int64_t uploadedBytes() const { return _uploaded; }
    // 0..1; 1 once done; 0 while the size is unknown.
    float downloadProgress() const;
    DownloadStatus GetDownloadStatus() const;

    static void SetTextureDecoder(WebTextureDecoder decoder);

private:
    friend class WebClient;
    WebRequest(Kind kind, std::string method, std::string url);

    Kind _kind;
    std::string _method;
    std::string _url;
    std::string _postBody;
    std::string _contentType;
    std::vector<std::pair<std::string, std::string>> _headers;
    double _connectTimeout = -1;
    double _stallTimeout = -1;
    double _timeout = 0;
    int64_t _maxBytes = 0;
    bool _keepBody = true;
    bool _sent = false;
    WebChunkFn _onChunk;
    std::function<void(WebRequest&)> _onComplete;

    WebResult _result = WebResult::InProgress;
    std::string _error;
    long _responseCode = 0;
    std::string _statusLine;
    std::vector<std::pair<std::string, std::string>> _responseHeaders;
    std::string _body;
    std::string _pendingChunk;
    std::shared_ptr<void> _texture;
    int64_t _downloaded = 0;
    int64_t _total = -1;
    int64_t _uploaded = 0;

    WebClient* _client = nullptr;  // while in flight or waiting for its completion
};

}  // namespace engine
