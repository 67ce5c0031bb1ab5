/*
 * Runs http, https and file transfers on one libcurl multi handle. Add gives a WebRequest an Entry
 * with its own easy handle, and libcurl's callbacks write headers, body and progress straight into
 * that request. Transfers advance inside Pump, which then hands out streamed chunks and last
 * delivers results, while Poll only waits for activity. Finished transfers, refusals in Add and
 * aborts of a sent request all pass through Complete into _completions, so their callbacks run
 * from Pump. A request's _client marks it as still owed a result; once that is null, a queued
 * completion for it is skipped.
 */
#include "engine/net/WebClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"

namespace engine {

// haveDecoder separates "could not decode" from "nothing here decodes": Pump turns a null texture
// into an error only when it is true.
std::shared_ptr<void> DecodeWebTexture(std::span<const uint8_t> bytes, std::string& error, bool& haveDecoder);

namespace {
using Clock = std::chrono::steady_clock;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURLM* Multi(void* p) {
    return static_cast<CURLM*>(p);
}

bool HasAllowedScheme(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) c = char(std::tolower((unsigned char)c));
    return scheme == "http" || scheme == "https" || scheme == "file";
}

// libcurl refuses spaces and passes other bytes through; names from content records may hold
// either, so both are percent-encoded here, and nothing else is touched.
std::string NormaliseUrl(std::string_view url) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    // The unsigned type matters: a signed char would hold bytes from 0x80 up as negatives, and
    // they would miss the test below.
    for (unsigned char c : url) {
        if (c == ' ' || c >= 0x80) {
            out += '%';
            // High four bits, then low four: byte 0xE8 gives hex[14] and hex[8], so "%E8".
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

const char* ReasonPhrase(long code) {
    switch (code) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            // Reached with codes of 400 and up, so 418 reads "Client Error" and 599 "Server
            // Error".
            return code >= 500 ? "Server Error" : "Client Error";
    }
}

// Also strips the CR LF that ends each header line. Text that is all whitespace ends with a == b
// and gives an empty string.
std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace((unsigned char)s[a])) ++a;
    while (b > a && std::isspace((unsigned char)s[b - 1])) --b;
    return std::string(s.substr(a, b - a));
}
}  // namespace

// One transfer in flight. libcurl keeps the entry's address for its callbacks and error buffer, so
// entries live behind unique_ptr and stay put when _entries grows. The handle must leave the multi
// handle before the entry is destroyed, which Detach and the client's destructor see to.
struct WebClient::Entry {
    CURL* easy = nullptr;
    // Not owning: the callbacks write through it, so the entry has to be detached before the
    // request goes away.
    WebRequest* req = nullptr;
    // Lets Pump hold on to the request across user callbacks, which may drop it.
    std::weak_ptr<WebRequest> weak;
    curl_slist* headers = nullptr;
    bool inMulti = false;
    int64_t maxBytes = 0;
    bool overLimit = false;  // the reply went past maxBytes: the transfer was stopped there
    // libcurl's detailed message; when it stays empty, FinishTransfer falls back to the generic
    // text for the code.
    char errbuf[CURL_ERROR_SIZE] = {};

    ~Entry() {
        // The easy handle goes first, because it still refers to the header list, which libcurl
        // does not copy.
        if (easy) curl_easy_cleanup(easy);
        if (headers) curl_slist_free_all(headers);
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
        auto* e = static_cast<Entry*>(user);
        size_t n = size * count;
        WebRequest& r = *e->req;
        // A reply without a length can only be measured as it comes: the first byte past the
        // limit ends the transfer, so no more than the limit is ever held.
        if (r._downloaded + int64_t(n) > e->maxBytes) {
            // Returning less than was offered makes libcurl fail with a write error; the flag lets
            // FinishTransfer report the limit instead. The block is dropped whole: with a limit of
            // 100 and 90 bytes in, a block of 11 adds nothing.
            e->overLimit = true;
            return 0;
        }
        r._downloaded += int64_t(n);
        if (r._keepBody) r._body.append(data, n);
        // Only collected here; Pump calls _onChunk later, so no user code runs inside a libcurl
        // callback.
        if (r._onChunk) r._pendingChunk.append(data, n);
        return n;
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto* e = static_cast<Entry*>(user);
        size_t n = size * count;
        std::string_view line(data, n);
        WebRequest& r = *e->req;
        if (line.starts_with("HTTP/")) {
            // A new response (after a redirect or an interim reply) replaces the headers so far.
            r._statusLine = Trim(line);
            r._responseHeaders.clear();
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            std::string name = Trim(line.substr(0, colon));
            std::string value = Trim(line.substr(colon + 1));
            // The length test comes first because std::equal reads as many characters of the
            // literal as the name has.
            if (name.size() == 14 && std::equal(name.begin(), name.end(), "content-length",
                                                [](char a, char b) { return std::tolower((unsigned char)a) == b; })) {
                char* end = nullptr;
                long long len = std::strtoll(value.c_str(), &end, 10);
                // The whole value must be a number: "12 bytes" leaves end on the space and is
                // ignored.
                if (end && *end == 0 && len >= 0) {
                    r._total = len;
                    // Grown once, not by doubling, for the large documents; never past the limit,
                    // which a length the server merely claims must not get round.
                    if (r._keepBody && len <= e->maxBytes) r._body.reserve(size_t(len));
                }
            }
            r._responseHeaders.emplace_back(std::move(name), std::move(value));
        }
        return n;
    }

    static int OnProgress(void* user, curl_off_t dltotal, curl_off_t, curl_off_t, curl_off_t ulnow) {
        auto* e = static_cast<Entry*>(user);
        // dltotal is 0 while the size is unknown, and must not wipe a total taken from the
        // headers.
        if (dltotal > 0) e->req->_total = dltotal;
        e->req->_uploaded = ulnow;
        // Any other value but libcurl's own "continue" code would abort the transfer.
        return 0;
    }
};

WebClient::WebClient() {
    GlobalInit();
    _multi = curl_multi_init();
}

// Pending requests get no callback. Their _client is cleared so that a later Abort does not reach
// into a destroyed client. Easy handles leave the multi handle before either is freed.
WebClient::~WebClient() {
    for (auto& e : _entries) {
        if (e->inMulti) curl_multi_remove_handle(Multi(_multi), e->easy);
        e->req->_client = nullptr;
    }
    _entries.clear();
    for (auto& c : _completions)
        if (auto r = c.req.lock()) r->_client = nullptr;
    if (_multi) curl_multi_cleanup(Multi(_multi));
}

WebClient& WebClient::Default() {
    return Engine::Current().Service<WebClient>();
}

// Starts a transfer, or queues the failure: even a bad address is reported from a later Pump, not
// from inside this call. The request must be owned by a shared_ptr, since completions find it
// through weak_from_this.
void WebClient::Add(WebRequest& r) {
    r._client = this;
    auto e = std::make_unique<Entry>();
    e->req = &r;
    e->weak = r.weak_from_this();

    if (!HasAllowedScheme(r._url)) {
        std::string shown = r._url.empty() ? "(empty)" : r._url;
        Complete(r, WebResult::ConnectionError, "Unsupported or missing URL scheme: " + shown);
        return;
    }
    CURL* c = curl_easy_init();
    if (!c) {
        Complete(r, WebResult::ConnectionError, "Cannot create a transfer");
        return;
    }
    e->easy = c;
    WebTimeouts t = _timeouts;
    // A positive value on the request wins over the client's default.
    double connect = r._connectTimeout > 0 ? r._connectTimeout : t.connectSeconds;
    double stall = r._stallTimeout > 0 ? r._stallTimeout : t.stallSeconds;

    std::string url = NormaliseUrl(r._url);
    // libcurl copies this string, so the local may go out of scope.
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PRIVATE, e.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, e->errbuf);
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // A redirect never lands on a local file.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "globe-view");
    double whole = r._timeout > 0 ? r._timeout : t.requestSeconds;
    e->maxBytes = r.maxBytes();
    // At least 1 ms, because 0 would select libcurl's own default: 0.0004 s becomes 0.4 and is
    // raised to 1.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1.0, connect * 1000.0)));
    // The stall guard and the speed floor in one: less than the floor (at least a byte) a second
    // for that many whole seconds ends the transfer. A silent server moves nothing at all.
    long floor = long(std::clamp(t.minBytesPerSecond, 1.0, 1e9));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, floor);
    // Rounded up, as 0 would switch the guard off: 0.3 s becomes 1, 20.2 s becomes 21.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::max(1.0, std::ceil(stall))));
    // Zero or less means no limit on the whole transfer, leaving the connect and stall limits in
    // charge.
    if (whole > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(std::max(1.0, whole * 1000.0)));
    // A declared length over the limit is refused before the first byte of the body.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(e->maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Entry::OnWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, e.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Entry::OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, e.get());
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Entry::OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, e.get());
    // Without this libcurl leaves progress off and OnProgress is not called.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    if (r._method == "POST") {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The explicit size lets a body contain zero bytes.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r._postBody.size()));
        // libcurl keeps this pointer without copying, so _postBody must not change until the
        // transfer ends.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, r._postBody.c_str());
        if (!r._contentType.empty())
            e->headers = curl_slist_append(e->headers, ("Content-Type: " + r._contentType).c_str());
        // A name with nothing after the colon removes libcurl's own header, so a large POST does
        // not pause for "100 Continue".
        e->headers = curl_slist_append(e->headers, "Expect:");
    }
    for (const auto& [name, value] : r._headers) {
        // "Name;" is libcurl's way of sending a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        e->headers = curl_slist_append(e->headers, line.c_str());
    }
    if (e->headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, e->headers);

    CURLMcode mc = curl_multi_add_handle(Multi(_multi), c);
    if (mc != CURLM_OK) {
        // The entry is not in _entries yet, so Complete detaches nothing and the local unique_ptr
        // frees the handle.
        Complete(r, WebResult::ConnectionError, curl_multi_strerror(mc));
        return;
    }
    e->inMulti = true;
    _entries.push_back(std::move(e));
}

// Stops the transfer and destroys its entry; does nothing for a request without one. References to
// that entry are dead afterwards.
void WebClient::Detach(WebRequest& r) {
    auto it = std::find_if(_entries.begin(), _entries.end(), [&](const auto& e) { return e->req == &r; });
    if (it == _entries.end()) return;
    if ((*it)->inMulti) curl_multi_remove_handle(Multi(_multi), (*it)->easy);
    _entries.erase(it);
}

// Drops a request silently: with _client null, Pump also skips a completion already queued for it.
void WebClient::Remove(WebRequest& r) {
    Detach(r);
    r._client = nullptr;
}

// Leaves _client set, since Pump delivers only to requests that still point here. If two
// completions are queued for one request, the first is delivered and clears _client, which voids
// the second.
void WebClient::Complete(WebRequest& r, WebResult result, std::string error) {
    Detach(r);
    _completions.push_back({r.weak_from_this(), result, std::move(error)});
}

void WebClient::FinishTransfer(Entry& e, int code) {
    WebRequest& r = *e.req;
    long status = 0;
    curl_easy_getinfo(e.easy, CURLINFO_RESPONSE_CODE, &status);
    r._responseCode = status;
    WebResult result = WebResult::Success;
    std::string error;
    // Tested before the general error case, because a transfer stopped by OnWrite also arrives
    // with an error code.
    if (e.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
        result = WebResult::ConnectionError;
        error = WebRequest::LimitError(e.maxBytes);
        // What came before the cut is no reply at all; it is not kept for anyone to read.
        std::string().swap(r._body);
        r._pendingChunk.clear();
    } else if (code != CURLE_OK) {
        result = WebResult::ConnectionError;
        error = e.errbuf[0] ? std::string(e.errbuf) : std::string(curl_easy_strerror(CURLcode(code)));
    } else if (status >= 400) {
        result = WebResult::ProtocolError;
        std::string line = r._statusLine;
        // "HTTP/2 404" carries no reason phrase; the error text always does.
        if (line.empty()) line = "HTTP " + std::to_string(status);
        // Fewer than two spaces means no phrase: "HTTP/2 404" has one and becomes "HTTP/2 404 Not
        // Found".
        if (std::count(line.begin(), line.end(), ' ') < 2) line += std::string(" ") + ReasonPhrase(status);
        error = line;
    }
    // Destroys the entry behind e, so e must not be used after this.
    Complete(r, result, std::move(error));
}

void WebClient::Pump() {
    int running = 0;
    if (!_entries.empty()) curl_multi_perform(Multi(_multi), &running);

    // Collect finished transfers first; no user code runs while libcurl's message list is read.
    std::vector<std::pair<CURL*, int>> done;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(Multi(_multi), &left))
        if (m->msg == CURLMSG_DONE) done.emplace_back(m->easy_handle, int(m->data.result));
    // Each handle is looked up afresh, as FinishTransfer erases from _entries.
    for (const auto& d : done) {
        CURL* easy = d.first;
        auto it = std::find_if(_entries.begin(), _entries.end(), [easy](const auto& e) { return e->easy == easy; });
        if (it != _entries.end()) FinishTransfer(**it, d.second);
    }

    // Streamed chunks, in flight and of transfers that just ended, before any completion.
    std::vector<std::weak_ptr<WebRequest>> streaming;
    for (auto& e : _entries)
        if (!e->req->_pendingChunk.empty()) streaming.push_back(e->weak);
    for (auto& c : _completions) streaming.push_back(c.req);
    // Works on a list of weak pointers because a chunk callback may add, abort or drop requests
    // and so change _entries and _completions.
    for (auto& w : streaming) {
        auto r = w.lock();
        if (!r || r->_pendingChunk.empty() || !r->_onChunk) continue;
        std::string chunk = std::move(r->_pendingChunk);
        r->_pendingChunk.clear();
        std::string error;
        bool ok =
            r->_onChunk(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()), error);
        if (ok) continue;
        if (error.empty()) error = "Streamed data was refused";
        // A refused chunk overrides the outcome already queued, even a success; a transfer still
        // running is ended instead.
        auto pending = std::find_if(_completions.begin(), _completions.end(),
                                    [&](const Completion& c) { return c.req.lock() == r; });
        if (pending != _completions.end()) {
            pending->result = WebResult::DataProcessingError;
            pending->error = error;
        } else if (r->_client == this) {
            Complete(*r, WebResult::DataProcessingError, error);
        }
    }

    // Taken out first, so completions queued by the callbacks below wait for the next Pump.
    std::vector<Completion> completions = std::move(_completions);
    _completions.clear();
    for (auto& c : completions) {
        auto r = c.req.lock();
        if (!r || r->_client != this) continue;
        r->_client = nullptr;
        if (c.result == WebResult::Success && r->_kind == WebRequest::Kind::Texture) {
            std::string error;
            bool haveDecoder = false;
            r->_texture = DecodeWebTexture(r->data(), error, haveDecoder);
            if (haveDecoder && !r->_texture) {
                c.result = WebResult::DataProcessingError;
                c.error = error.empty() ? "Texture could not be decoded" : error;
            }
        }
        r->_result = c.result;
        r->_error = std::move(c.error);
        // The callback is moved to a local so it outlives a change to _onComplete during the call;
        // r keeps the request alive meanwhile.
        if (auto fn = std::move(r->_onComplete)) fn(*r);
    }
}

void WebClient::Poll(int maxMilliseconds) {
    if (maxMilliseconds <= 0) return;
    if (_entries.empty()) return;
    long wanted = -1;
    curl_multi_timeout(Multi(_multi), &wanted);
    int ms = maxMilliseconds;
    // libcurl's wish can shorten the wait, not lengthen it: with 50 allowed, 200 gives 50 and 0
    // gives 1. A wish of -1 means it has no timer.
    if (wanted >= 0) ms = std::min<long>(ms, std::max<long>(wanted, 1));
    int fds = 0;
    curl_multi_poll(Multi(_multi), nullptr, 0, ms, &fds);
}

// Pumps until the request is done, so callbacks of other requests run here too. A negative
// maxSeconds waits without limit; 0 pumps once.
bool WebClient::WaitForCompletion(WebRequest& request, double maxSeconds) {
    auto start = Clock::now();
    while (true) {
        Pump();
        if (request.IsDone()) return true;
        if (request._client != this) return false;  // aborted elsewhere, or never sent here
        int slice = 50;
        if (maxSeconds >= 0) {
            double left = maxSeconds - std::chrono::duration<double>(Clock::now() - start).count();
            if (left <= 0) return false;
            // Rounded up so that a remainder below 1 ms does not become 0, on which Poll returns
            // at once and the loop would spin.
            slice = std::min(slice, int(std::ceil(left * 1000.0)));
        }
        if (_completions.empty()) Poll(slice);
    }
}

// Requests added by callbacks meanwhile are waited for as well.
bool WebClient::WaitForAll(double maxSeconds) {
    auto start = Clock::now();
    while (true) {
        Pump();
        if (_entries.empty() && _completions.empty()) return true;
        int slice = 50;
        if (maxSeconds >= 0) {
            double left = maxSeconds - std::chrono::duration<double>(Clock::now() - start).count();
            if (left <= 0) return false;
            slice = std::min(slice, int(std::ceil(left * 1000.0)));
        }
        if (_completions.empty()) Poll(slice);
    }
}

// Idle connections belong to the multi handle, so replacing it closes them. Refused while
// transfers are attached to it; queued completions hold no libcurl handle and are kept.
bool WebClient::CloseIdleConnections() {
    if (!_entries.empty()) return false;
    curl_multi_cleanup(Multi(_multi));
    _multi = curl_multi_init();
    return true;
}

int WebClient::ActiveCount() const {
    // Results not yet delivered count too, since they still need a Pump.
    return int(_entries.size() + _completions.size());
}

// A sent request gets its result and callback from Pump; one without a client is marked failed on
// the spot, with no callback.
void WebRequest::Abort(std::string reason) {
    if (IsDone()) return;
    if (_client) {
        _client->Complete(*this, WebResult::ConnectionError, std::move(reason));
    } else {
        _result = WebResult::ConnectionError;
        _error = std::move(reason);
    }
}

int InstallWebPump(World& world) {
    return world.AddPhaseHook(
        FramePhase::Pump, [] { WebClient::Default().Pump(); },
        [] { return WebClient::Default().HasActive() ? 0.0 : kNoFrameNeeded; });
}

}  // namespace engine
