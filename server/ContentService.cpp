/*
 * Serves content documents, category listings, searches and static files over HTTP, and keeps
 * sound switches and listening records in SQLite. The constructor stores the options, Open
 * prepares the database, and Mount registers handlers that call into Impl, so Open has to succeed
 * before requests arrive. Handlers may run on several server threads at once: one mutex guards the
 * database work and another the document cache. Documents are cached until their file changes,
 * while category files are read again for every request that needs them. JSON answers share one
 * envelope of state, message and success, with the payload under "content" where there is one.
 */
#include "server/ContentService.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>

namespace globe_server {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Maps the last part of a route to the file in contentDir that answers it. Mount registers one GET
// route per entry, so adding a pair here is enough to publish another document.
const std::map<std::string, std::string> kDocuments = {
    {"get3DList", "3d.json"},
    {"getExploreContentKN", "knowledge.json"},
    {"getExploreContentSC", "scenic.json"},
    {"getExploreContentMOON", "moon.json"},
    {"getExploreContentLine", "routes.json"},
};

constexpr const char* kJson = "application/json; charset=utf-8";

// success is derived from state, so the two can't disagree: 200 gives true, while 400, 401, 404
// and 500 give false.
json Envelope(int state, const std::string& message) {
    return json{{"state", state}, {"message", message}, {"success", state == 200}};
}

// The HTTP status and the state inside the body are separate values. Callers pass the same number
// for both, and a new caller should keep to that, since a client may look at either one.
void Reply(httplib::Response& res, int httpStatus, const json& body) {
    res.status = httpStatus;
    res.set_content(body.dump(), kJson);
}

// Accepts a whole decimal number that fits an int, and gives null for anything else, including the
// empty string that a missing request parameter yields. "12" and "-3" pass; "12a", " 12" and
// "3000000000" do not.
std::optional<int> ParseInt(const std::string& s) {
    if (s.empty()) return std::nullopt;
    // strtoll reports overflow through errno and doesn't clear it on success, so a value left by
    // an earlier call would look like a failure here.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(s.c_str(), &end, 10);
    // *end catches trailing characters. The isspace test is needed because strtoll skips leading
    // blanks by itself and would take " 12" as 12.
    if (errno || !end || *end || v < INT_MIN || v > INT_MAX || std::isspace((unsigned char)s[0])) return std::nullopt;
    return int(v);
}

// Turns a token into the key both tables use. SHA-256 gives 32 bytes, so the result is 64
// lowercase hex characters. Changing the digest or the letter case would cut existing rows off
// from their tokens.
std::string Sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // The high half of the byte goes first: 0x3f becomes "3" and then "f".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Null means the file could not be opened. An empty file gives an empty string instead, which the
// JSON parsers further on reject.
std::optional<std::string> ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Works byte by byte. The cast to unsigned char matters because tolower is undefined for negative
// values, which bytes of UTF-8 text can be where char is signed. In the default C locale just A to
// Z change, so Chinese names pass through as they are.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

// A document as served, re-read when its file changes so that content can be edited while
// the service runs.
struct CachedDocument {
    fs::file_time_type mtime{};
    uintmax_t size = 0;
    std::string body;
    // False until a body has been built from the file, and again while a changed file is being
    // read, so a failed attempt is repeated on the next request.
    bool valid = false;
};

}  // namespace

struct ContentService::Impl {
    ServiceOptions options;
    // Null until Open runs. The handlers use it without a check.
    sqlite3* db = nullptr;
    // Held from preparing a statement to finalizing it, so two requests don't interleave on the
    // one connection.
    std::mutex dbMutex;
    std::mutex cacheMutex;
    // Keyed by full path. Mount passes in just the paths built from kDocuments, so the map stays
    // as small as that table.
    std::map<fs::path, CachedDocument> cache;

    // Also covers a failed Open: sqlite3_open usually leaves a handle behind even on error, and it
    // has to be closed as well.
    ~Impl() {
        if (db) sqlite3_close(db);
    }

    // Runs one or more statements separated by semicolons and stops at the first that fails.
    // SQLite allocates the message, so it is copied into error before being freed.
    bool Exec(const char* sql, std::string& error) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            error = msg ? msg : "sqlite error";
            sqlite3_free(msg);
            return false;
        }
        return true;
    }

    // The document's text in the service envelope; a document without "state" gets one added.
    // Null when the file is missing or not a JSON object.
    std::optional<std::string> Document(const fs::path& file, std::string& problem) {
        std::error_code ec;
        // Time and size are taken before the text is read. If the file is edited in between, the
        // new text is stored under the old stamps, and the next request sees a difference and
        // reads again. Taken afterwards, they could mark old text as current.
        auto mtime = fs::last_write_time(file, ec);
        if (ec) {
            problem = "missing";
            return std::nullopt;
        }
        uintmax_t size = fs::file_size(file, ec);
        // Held through reading and parsing, so when several requests meet a changed file, the
        // first rebuilds the entry and the others find it ready.
        std::lock_guard lock(cacheMutex);
        CachedDocument& c = cache[file];
        // Size is compared along with time, which catches an edit that leaves the timestamp equal
        // but changes the length.
        if (!c.valid || c.mtime != mtime || c.size != size) {
            c.valid = false;
            auto text = ReadFile(file);
            if (!text) {
                problem = "unreadable";
                return std::nullopt;
            }
            // With exceptions turned off, a syntax error comes back as a discarded value, so a
            // half-saved file leads to an error reply rather than a throw.
            json doc = json::parse(*text, nullptr, false);
            if (doc.is_discarded() || !doc.is_object()) {
                problem = "not a JSON object";
                return std::nullopt;
            }
            if (doc.contains("state")) {
                // A document that brings its own state is served exactly as written, with its
                // spacing and key order kept.
                c.body = std::move(*text);
            } else {
                json wrapped = Envelope(200, "success");
                // The document's members go over the default envelope, so its own "message" wins
                // over "success". {"content": []} comes out with state 200, message "success",
                // success true and the empty content.
                for (auto& [k, v] : doc.items()) wrapped[k] = v;
                c.body = wrapped.dump();
            }
            c.mtime = mtime;
            c.size = size;
            c.valid = true;
        }
        // The copy is made while the lock is still held. A reference would let another thread
        // replace the body while it is being sent.
        return c.body;
    }

    // Null covers a missing file, bad JSON and a top level that is not an object; callers can't
    // tell these apart. Category 3 reads getExploreContentByCategoey_3.json, and the spelling has
    // to match the files on disk.
    std::optional<json> StreamingFile(int category) {
        auto text =
            ReadFile(options.streamingDir / ("getExploreContentByCategoey_" + std::to_string(category) + ".json"));
        if (!text) return std::nullopt;
        json doc = json::parse(*text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
        return doc;
    }

    // The places of a category file; the country file's groups are flattened.
    static std::vector<json> Items(const json& doc) {
        std::vector<json> out;
        // The contains test has to come first: operator[] on a const object is undefined for a key
        // that is absent.
        const json* content = doc.contains("content") ? &doc["content"] : nullptr;
        if (!content || !content->is_object()) return out;
        if (auto it = content->find("EarthExplainList"); it != content->end() && it->is_array())
            for (auto& item : *it) out.push_back(item);
        if (auto it = content->find("Countrys"); it != content->end() && it->is_array())
            for (auto& group : *it)
                if (group.is_object() && group.contains("countryList") && group["countryList"].is_array())
                    for (auto& item : group["countryList"]) out.push_back(item);
        return out;
    }

    // The header's whole value is the identity, with no prefix removed: "Bearer x" and "x" lead to
    // different rows. An absent header and an empty one both give null, which the callers answer
    // with 401.
    static std::optional<std::string> Token(const httplib::Request& req) {
        std::string token = req.get_header_value("Authorization");
        if (token.empty()) return std::nullopt;
        return token;
    }

    void Unauthorized(httplib::Response& res) { Reply(res, 401, Envelope(401, "未登录")); }

    void GetAcoustics(const httplib::Request& req, httplib::Response& res) {
        auto token = Token(req);
        if (!token) return Unauthorized(res);
        // Both switches count as on for a token that has no row yet, so a first request gets 1 and
        // 1 and nothing is written.
        int music = 1, click = 1;
        {
            std::lock_guard lock(dbMutex);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT isOpenAcoustics, isOpenBackgroundSound FROM acoustics WHERE token_hash = ?",
                               -1, &st, nullptr);
            std::string hash = Sha256Hex(*token);
            // Parameters are numbered from 1, while the result columns below start at 0.
            // SQLITE_TRANSIENT makes SQLite take its own copy of the hash.
            sqlite3_bind_text(st, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(st) == SQLITE_ROW) {
                music = sqlite3_column_int(st, 0);
                click = sqlite3_column_int(st, 1);
            }
            sqlite3_finalize(st);
        }
        json body = Envelope(200, "success");
        body["content"] = {{"isOpenAcoustics", music}, {"isOpenBackgroundSound", click}};
        Reply(res, 200, body);
    }

    // Both switches must be sent together, since the row is written as a whole. When both are bad,
    // the error names isOpenAcoustics, which is tested first.
    void SaveAcoustics(const httplib::Request& req, httplib::Response& res) {
        auto token = Token(req);
        if (!token) return Unauthorized(res);
        auto music = ParseInt(req.get_param_value("isOpenAcoustics"));
        auto click = ParseInt(req.get_param_value("isOpenBackgroundSound"));
        if (!music || !click)
            return Reply(res, 400,
                         Envelope(400, !music ? "参数错误: isOpenAcoustics" : "参数错误: isOpenBackgroundSound"));
        bool ok = false;
        {
            std::lock_guard lock(dbMutex);
            sqlite3_stmt* st = nullptr;
            // token_hash is the primary key, so a first save inserts a row and later ones
            // overwrite it. The conflict clause depends on that key in the table Open creates.
            sqlite3_prepare_v2(
                db,
                "INSERT INTO acoustics(token_hash, isOpenAcoustics, isOpenBackgroundSound, updated_at) "
                "VALUES(?, ?, ?, ?) ON CONFLICT(token_hash) DO UPDATE SET "
                "isOpenAcoustics = excluded.isOpenAcoustics, "
                "isOpenBackgroundSound = excluded.isOpenBackgroundSound, updated_at = excluded.updated_at",
                -1, &st, nullptr);
            std::string hash = Sha256Hex(*token);
            sqlite3_bind_text(st, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, *music);
            sqlite3_bind_int(st, 3, *click);
            sqlite3_bind_int64(st, 4, sqlite3_int64(std::time(nullptr)));
            // A write that returns no rows ends in SQLITE_DONE. Any other result, such as a
            // database still locked after the busy timeout, becomes a 500.
            ok = sqlite3_step(st) == SQLITE_DONE;
            sqlite3_finalize(st);
        }
        if (!ok) return Reply(res, 500, Envelope(500, "保存失败"));
        Reply(res, 200, Envelope(200, "success"));
    }

    // Adds a row per call, unlike the switches, so sending the same explainId twice leaves two
    // records.
    void SaveListeningRecord(const httplib::Request& req, httplib::Response& res) {
        auto token = Token(req);
        if (!token) return Unauthorized(res);
        auto id = ParseInt(req.get_param_value("explainId"));
        auto duration = ParseInt(req.get_param_value("listeningDuration"));
        // The English duration may be left out and then counts as 0. If it is sent but isn't a
        // number, the whole request is refused instead of falling back to 0.
        std::optional<int> durationEn = 0;
        if (req.has_param("listeningDurationEn")) durationEn = ParseInt(req.get_param_value("listeningDurationEn"));
        if (!id || !duration || !durationEn) return Reply(res, 400, Envelope(400, "参数错误"));
        bool ok = false;
        {
            std::lock_guard lock(dbMutex);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db,
                               "INSERT INTO listening_records(token_hash, explainId, listeningDuration, "
                               "listeningDurationEn, created_at) VALUES(?, ?, ?, ?, ?)",
                               -1, &st, nullptr);
            std::string hash = Sha256Hex(*token);
            sqlite3_bind_text(st, 1, hash.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 2, *id);
            sqlite3_bind_int(st, 3, *duration);
            sqlite3_bind_int(st, 4, *durationEn);
            sqlite3_bind_int64(st, 5, sqlite3_int64(std::time(nullptr)));
            ok = sqlite3_step(st) == SQLITE_DONE;
            sqlite3_finalize(st);
        }
        if (!ok) return Reply(res, 500, Envelope(500, "保存失败"));
        Reply(res, 200, Envelope(200, "success"));
    }

    // Pages count from 1 and hold 10 items unless asked otherwise, 100 at most. categoryId has no
    // default. An unknown category is a 404, but a page past the end is a 200 with an empty list
    // and hasMore 0.
    void ContentByCategory(const httplib::Request& req, httplib::Response& res) {
        auto category = ParseInt(req.get_param_value("categoryId"));
        std::optional<int> page = 1, pageSize = 10;
        if (req.has_param("page")) page = ParseInt(req.get_param_value("page"));
        if (req.has_param("pageSize")) pageSize = ParseInt(req.get_param_value("pageSize"));
        if (!category || !page || !pageSize || *page < 1 || *pageSize < 1 || *pageSize > 100)
            return Reply(res, 400, Envelope(400, "参数错误"));
        auto doc = StreamingFile(*category);
        if (!doc) return Reply(res, 404, Envelope(404, "分类不存在"));
        std::vector<json> items = Items(*doc);
        json list = json::array();
        // Widened before multiplying, because a large page number times pageSize could overflow an
        // int. Page 3 with size 10 starts at index 20; with 25 items it returns five.
        size_t first = size_t(*page - 1) * size_t(*pageSize);
        for (size_t i = first; i < items.size() && i < first + size_t(*pageSize); ++i) {
            json item = items[i];
            // The paged answer carries the narration text as one text, not a list of lines.
            if (item.contains("audioText") && item["audioText"].is_array()) {
                // Lines are joined with nothing between them, and entries that aren't strings are
                // left out. An audioText that is already a string stays as it is.
                std::string joined;
                for (auto& line : item["audioText"])
                    if (line.is_string()) joined += line.get<std::string>();
                item["audioText"] = joined;
            }
            list.push_back(std::move(item));
        }
        json body = Envelope(200, "success");
        // hasMore is the number 1 or 0, not a boolean. With 20 items and size 10, page 2 compares
        // 20 < 20 and gives 0.
        body["content"] = {{"EarthExplainList", list}, {"hasMore", first + size_t(*pageSize) < items.size() ? 1 : 0}};
        Reply(res, 200, body);
    }

    void CategoryList(const httplib::Request&, httplib::Response& res) {
        json list = json::array();
        // Tries the fixed range 0 to 12 and skips numbers without a usable file. Search walks the
        // same range, so a new category beyond 12 needs both loops changed.
        for (int id = 0; id <= 12; ++id) {
            auto doc = StreamingFile(id);
            if (!doc) continue;
            auto items = Items(*doc);
            // The category's name comes from the first item that carries one, and stays empty if
            // none does.
            std::string name;
            for (auto& item : items)
                if (item.contains("categoryName") && item["categoryName"].is_string()) {
                    name = item["categoryName"].get<std::string>();
                    break;
                }
            list.push_back({{"categoryId", id}, {"categoryName", name}, {"count", items.size()}});
        }
        json body = Envelope(200, "success");
        body["content"] = list;
        Reply(res, 200, body);
    }

    // Finds the word anywhere in an item's name, ignoring ASCII case. Hits from category 1 go into
    // the type 0 list and those from other categories into type 1. No match still answers 200,
    // with two empty lists.
    void Search(const httplib::Request& req, httplib::Response& res) {
        std::string word = req.get_param_value("searchWord");
        if (word.empty()) return Reply(res, 400, Envelope(400, "参数错误: searchWord"));
        std::string needle = Lower(word);
        auto matches = [&](const json& item) {
            return item.contains("name") && item["name"].is_string() &&
                   Lower(item["name"].get<std::string>()).find(needle) != std::string::npos;
        };
        json countries = json::array(), places = json::array();
        if (auto doc = StreamingFile(1))
            for (auto& item : Items(*doc))
                if (matches(item)) countries.push_back(item);
        // A place may be listed under several categories. The first hit, from the lowest category
        // number, is kept.
        std::set<std::string> seen;
        for (int id = 0; id <= 12; ++id) {
            if (id == 1) continue;
            auto doc = StreamingFile(id);
            if (!doc) continue;
            for (auto& item : Items(*doc)) {
                if (!matches(item)) continue;
                // Name and id together decide what counts as the same place: "Tower" with id 12
                // gives "Tower#12". Items without an id use 0, so two of the same name become one.
                std::string key = item.value("name", std::string()) + "#" + std::to_string(item.value("explainId", 0));
                if (seen.insert(key).second) places.push_back(item);
            }
        }
        json body = Envelope(200, "success");
        body["content"] = {{"TypeList", json::array({{{"type", 0}, {"EarthExplainList", countries}},
                                                     {{"type", 1}, {"EarthExplainList", places}}})}};
        Reply(res, 200, body);
    }
};

// Touches neither disk nor database; that waits for Open, which can report failure.
ContentService::ContentService(ServiceOptions options) : _impl(std::make_unique<Impl>()) {
    _impl->options = std::move(options);
}

// Defined here because the header just declares Impl, and unique_ptr needs the complete type to
// delete it.
ContentService::~ContentService() = default;

// The tables are created if absent, so a database file from an earlier run keeps its rows. With
// the default ":memory:" it starts empty and ends with the process.
bool ContentService::Open(std::string& error) {
    if (sqlite3_open(_impl->options.dbFile.c_str(), &_impl->db) != SQLITE_OK) {
        // The message is read from the handle, which sqlite3_open leaves null only when it can't
        // allocate one.
        error = "cannot open the database " + _impl->options.dbFile + ": " +
                (_impl->db ? sqlite3_errmsg(_impl->db) : "out of memory");
        return false;
    }
    // Set before the first statement, so that switching to WAL also waits up to two seconds for
    // another process's lock. An in-memory database keeps its own journal mode without reporting
    // an error.
    sqlite3_busy_timeout(_impl->db, 2000);
    // Tokens are kept only as their SHA-256: the database never holds a usable login.
    return _impl->Exec("PRAGMA journal_mode=WAL;", error) &&
           _impl->Exec(
               "CREATE TABLE IF NOT EXISTS acoustics("
               "token_hash TEXT PRIMARY KEY, isOpenAcoustics INTEGER NOT NULL, "
               "isOpenBackgroundSound INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
               "CREATE TABLE IF NOT EXISTS listening_records("
               "id INTEGER PRIMARY KEY AUTOINCREMENT, token_hash TEXT NOT NULL, explainId INTEGER NOT NULL, "
               "listeningDuration INTEGER NOT NULL, listeningDurationEn INTEGER NOT NULL, "
               "created_at INTEGER NOT NULL);",
               error);
}

// The handlers keep a plain pointer to Impl, so the service has to outlive the server's last
// request. main gets this by declaring the service before the server.
void ContentService::Mount(httplib::Server& server) {
    Impl* impl = _impl.get();
    for (const auto& [name, file] : kDocuments) {
        fs::path path = impl->options.contentDir / file;
        // path is captured by value because it ends with the loop pass, while the handler lives as
        // long as the server.
        server.Get("/qvrmonew/explore/" + name, [impl, path](const httplib::Request&, httplib::Response& res) {
            std::string problem;
            auto body = impl->Document(path, problem);
            if (!body)
                return Reply(res, problem == "missing" ? 404 : 500,
                             Envelope(problem == "missing" ? 404 : 500, "文档不可用: " + problem));
            // The body is already serialized, so it bypasses Reply, and the status stays at the
            // library's 200.
            res.set_content(*body, kJson);
        });
    }
    server.Post("/testqvrfour/explore/getEarthAcoustics",
                [impl](const httplib::Request& q, httplib::Response& r) { impl->GetAcoustics(q, r); });
    server.Post("/testqvrfour/explore/saveEarthAcoustics",
                [impl](const httplib::Request& q, httplib::Response& r) { impl->SaveAcoustics(q, r); });
    server.Post("/learning/earth/saveExploreEarthListeningRecord",
                [impl](const httplib::Request& q, httplib::Response& r) { impl->SaveListeningRecord(q, r); });
    server.Post("/learning/earth/getExploreContentByCategoey",
                [impl](const httplib::Request& q, httplib::Response& r) { impl->ContentByCategory(q, r); });
    server.Post("/learning/earth/getCategoryList",
                [impl](const httplib::Request& q, httplib::Response& r) { impl->CategoryList(q, r); });
    server.Post("/learning/earth/getExploreContentBySearch",
                [impl](const httplib::Request& q, httplib::Response& r) { impl->Search(q, r); });
    server.Get("/health", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });

    // These types apply to files served from the mount points below; handlers set their own.
    server.set_file_extension_and_mimetype_mapping("mp3", "audio/mpeg");
    server.set_file_extension_and_mimetype_mapping("lrc", "text/plain; charset=utf-8");
    server.set_file_extension_and_mimetype_mapping("json", kJson);
    server.set_file_extension_and_mimetype_mapping("zip", "application/zip");
    std::error_code ec;
    if (!impl->options.audioDir.empty() && fs::is_directory(impl->options.audioDir, ec))
        server.set_mount_point("/audioAndlrc", impl->options.audioDir.string());
    // Mounting several folders on one prefix makes the library try them in the order added, which
    // gives the first-folder rule. Folders that don't exist are left out.
    for (const fs::path& dir : impl->options.catalogDirs)
        if (fs::is_directory(dir, ec)) server.set_mount_point("/catalog", dir.string());

    // The library calls this for error statuses. Replies from the handlers already have a body and
    // are kept; an unknown route has none and gets the envelope here.
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) res.set_content(Envelope(res.status, "请求失败").dump(), kJson);
    });
    if (impl->options.logRequests) {
        // Method, path and status only: the Authorization header is never written anywhere.
        server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
        });
    }
}

}  // namespace globe_server
