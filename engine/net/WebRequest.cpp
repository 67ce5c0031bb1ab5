/*
 * Builds requests, keeps what their transfers receive and answers questions about progress and
 * headers. The factories set the kind, method and body, headers are added before Send, and Send
 * hands the request to a WebClient, which writes the reply into its fields as it is pumped. The
 * texture decoder is shared by the requests of an engine and is called by the client when a
 * texture download succeeds.
 */
#include "engine/net/WebRequest.h"

#include <algorithm>
#include <cctype>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/WebClient.h"

namespace engine {

namespace {
// A type of its own, so that the engine can look the decoder up as a service.
struct TextureDecoderSlot {
    WebTextureDecoder decoder;
};

WebTextureDecoder& TextureDecoder() {
    return Engine::Current().Service<TextureDecoderSlot>().decoder;
}

// Accepts visible ASCII except separators. A colon or line break in a name would otherwise change
// how the header line is read.
bool IsTokenChar(unsigned char c) {
    if (c <= 32 || c >= 127) return false;
    return std::string_view("()<>@,;:\\\"/[]?={}").find(char(c)) == std::string_view::npos;
}
}  // namespace

const char* WebResultName(WebResult r) {
    switch (r) {
        case WebResult::InProgress:
            return "InProgress";
        case WebResult::Success:
            return "Success";
        case WebResult::ConnectionError:
            return "ConnectionError";
        case WebResult::ProtocolError:
            return "ProtocolError";
        case WebResult::DataProcessingError:
            return "DataProcessingError";
    }
    return "?";
}

// Works byte by byte, so each byte of a UTF-8 character gets its own escape, and a space becomes
// %20, not '+': "a b&c" gives "a%20b%26c".
std::string UrlEscape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Whole megabytes are shown both ways: 2097152 gives "2 MB (2097152 bytes)", while 1500000 gives
// just "1500000 bytes".
std::string WebRequest::LimitError(int64_t bytes) {
    std::string text = "Reply larger than the limit of ";
    constexpr int64_t MB = int64_t(1) << 20;
    if (bytes >= MB && bytes % MB == 0)
        text += std::to_string(bytes / MB) + " MB (" + std::to_string(bytes) + " bytes)";
    else
        text += std::to_string(bytes) + " bytes";
    return text;
}

WebForm& WebForm::AddField(std::string name, std::string value) {
    _fields.emplace_back(std::move(name), std::move(value));
    return *this;
}

// Fields keep the order they were added in and repeated names are all sent. An empty value still
// gets its '=', as in "a=1&b=".
std::string WebForm::Encode() const {
    std::string out;
    for (const auto& [name, value] : _fields) {
        if (!out.empty()) out += '&';
        out += UrlEscape(name);
        out += '=';
        out += UrlEscape(value);
    }
    return out;
}

WebRequest::WebRequest(Kind kind, std::string method, std::string url)
    : _kind(kind), _method(std::move(method)), _url(std::move(url)) {}

// The client's Entry holds a plain pointer to this request, so it must be removed before the
// memory goes.
WebRequest::~WebRequest() {
    if (_client) _client->Remove(*this);
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::shared_ptr<WebRequest>(new WebRequest(Kind::Text, "GET", std::move(url)));
}

std::shared_ptr<WebRequest> WebRequest::GetTexture(std::string url) {
    return std::shared_ptr<WebRequest>(new WebRequest(Kind::Texture, "GET", std::move(url)));
}

std::shared_ptr<WebRequest> WebRequest::GetAudio(std::string url, WebChunkFn onChunk) {
    auto r = std::shared_ptr<WebRequest>(new WebRequest(Kind::Audio, "GET", std::move(url)));
    r->_onChunk = std::move(onChunk);
    // With a chunk callback the data is only passed on, not stored as well; without one the whole
    // body is kept.
    r->_keepBody = !r->_onChunk;
    return r;
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, const WebForm& form) {
    return Post(std::move(url), form.Encode(), "application/x-www-form-urlencoded");
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::string body, std::string contentType) {
    auto r = std::shared_ptr<WebRequest>(new WebRequest(Kind::Text, "POST", std::move(url)));
    r->_postBody = std::move(body);
    r->_contentType = std::move(contentType);
    return r;
}

// Returns false and leaves the headers unchanged when the name or value is refused. Headers are
// copied into the transfer by Send, so one set later has no effect on it.
bool WebRequest::SetRequestHeader(std::string_view name, const std::string* value) {
    // The name is the caller's and may be anything; the value never appears in a line.
    const std::string shown = Log::Excerpt(name, 64);
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar((unsigned char)c); })) {
        Log::Error("[WebRequest] SetRequestHeader: invalid header name \"" + shown + "\"");
        return false;
    }
    if (!value) {
        Log::Error("[WebRequest] SetRequestHeader " + shown + ": value is null");
        return false;
    }
    // The length 3 is given because the literal would otherwise end at its zero byte. A line break
    // would start another header, and a zero byte would cut the line where it is passed on as a C
    // string.
    if (value->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        Log::Error("[WebRequest] SetRequestHeader " + shown + ": value holds a line break");
        return false;
    }
    // Names match without regard to case, so setting "accept" after "Accept" replaces the value
    // and keeps the first spelling. The sizes are compared first because std::equal reads as many
    // characters from the second range as the first one has.
    for (auto& h : _headers) {
        if (h.first.size() == name.size() && std::equal(name.begin(), name.end(), h.first.begin(), [](char a, char b) {
                return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
            })) {
            h.second = *value;
            return true;
        }
    }
    _headers.emplace_back(std::string(name), *value);
    return true;
}

// A request can be sent once; further calls do nothing, even after it has ended.
void WebRequest::Send(WebClient* client) {
    if (_sent) return;
    _sent = true;
    (client ? *client : WebClient::Default()).Add(*this);
}

// Returns false at once for a request that no client holds, since waiting could not finish it.
bool WebRequest::WaitForCompletion(double maxSeconds) {
    if (IsDone()) return true;
    if (!_client) return false;
    return _client->WaitForCompletion(*this, maxSeconds);
}

std::string WebRequest::GetResponseHeader(std::string_view name) const {
    // Searched from the end, so the last of several headers with the same name wins. An absent
    // header and an empty one both give an empty string.
    for (auto it = _responseHeaders.rbegin(); it != _responseHeaders.rend(); ++it) {
        const auto& n = it->first;
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
            }))
            return it->second;
    }
    return {};
}

// Stays 0 while the total is unknown: 50 of 200 bytes gives 0.25, but 50 of an unknown size gives
// 0. A request that has ended reports 1, also when it failed.
float WebRequest::downloadProgress() const {
    if (IsDone()) return 1.0f;
    if (_total <= 0) return 0.0f;
    return std::clamp(float(_downloaded) / float(_total), 0.0f, 1.0f);
}

DownloadStatus WebRequest::GetDownloadStatus() const {
    DownloadStatus s;
    s.downloadedBytes = _downloaded;
    // Without a known length the total is 0 during the download and becomes the received count at
    // the end.
    s.totalBytes = _total > 0 ? _total : (IsDone() ? _downloaded : 0);
    s.isDone = IsDone();
    return s;
}

void WebRequest::SetTextureDecoder(WebTextureDecoder decoder) {
    TextureDecoder() = std::move(decoder);
}

// Used by the client when a texture download completes.
std::shared_ptr<void> DecodeWebTexture(std::span<const uint8_t> bytes, std::string& error, bool& haveDecoder) {
    auto& decoder = TextureDecoder();
    // Lets the client tell "no decoder installed" from "the decoder failed", as both return null.
    haveDecoder = bool(decoder);
    if (!decoder) return nullptr;
    return decoder(bytes, error);
}

}  // namespace engine
