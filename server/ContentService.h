#pragma once
// The content service for development and tests: the five content documents, the sound
// switches and listening records kept per login token, the older interface's category and
// search endpoints, and static files of the audio storage and the remote catalog.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace globe_server {

struct ServiceOptions {
    std::filesystem::path contentDir;    // knowledge.json, scenic.json, moon.json, 3d.json, routes.json
    std::filesystem::path streamingDir;  // getExploreContentByCategoey_N.json
    std::filesystem::path audioDir;      // served under /audioAndlrc
    // Served under /catalog; a file is taken from the first folder that has it, so a remote
    // catalog's own files can sit in one folder and the bundles it shares with the packaged
    // catalog stay in that one.
    std::vector<std::filesystem::path> catalogDirs;
    std::string dbFile = ":memory:";
    bool logRequests = true;
};

class ContentService {
public:
    explicit ContentService(ServiceOptions options);
    ~ContentService();
    ContentService(const ContentService&) = delete;
    ContentService& operator=(const ContentService&) = delete;

    // False with `error` when the database cannot be opened.
    bool Open(std::string& error);
    // Adds every route to the server.
    void Mount(httplib::Server& server);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace globe_server
