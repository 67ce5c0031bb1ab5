/*
 * Fetches the country file from the host's folder, stores a copy in the writable folder, then
 * reads and decodes it to log its group titles. ResulotiionJson does this in one routine started
 * by Start; ReadJson depends on the folder it has stored in _folder.
 */
#include "app/browser/ReadCountryJson.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/browser/AndroidTestBtn.h"
#include "app/browser/BrowserRecords.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "engine/platform/Paths.h"
#include "engine/scene/ComponentRegistry.h"

using engine::Log;

namespace {
bool IsAddress(const std::string& s) {
    return s.find("://") != std::string::npos;
}
}  // namespace

void ReadCountryJson::Start() {
    StartRoutine(ResulotiionJson(countryListFile));
}

engine::Routine ReadCountryJson::ResulotiionJson(std::string fileName) {
    // The packaged folder is the host's to tell; nothing can be read before it.
    while (!AndroidTestBtn::Instance || AndroidTestBtn::Instance->fileRoot.empty()) co_await engine::NextFrame();
    _folder = AndroidTestBtn::Instance->fileRoot;
    const std::string source = (IsAddress(_folder) ? _folder : "file://" + _folder) + "/" + fileName;
    auto request = engine::WebRequest::Get(source);
    request->Send();
    co_await request;
    if (request->result() != engine::WebResult::Success) {
        Log::Error("ReadCountryJson: " + fileName + ": " + Log::Outside(request->error()));
        co_return;
    }
    std::filesystem::path target = engine::Paths::Writable(fileName);
    std::error_code ec;
    // With an error code the call does not throw; a folder that could not be made shows up as the
    // write error below.
    std::filesystem::create_directories(target.parent_path(), ec);
    {
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        const auto& bytes = request->data();
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // A failed copy does not end the routine, since ReadJson can still read a plain packaged
        // folder directly.
        if (!out) Log::Error("ReadCountryJson: cannot write " + target.string());
    }
    // The block above has closed the stream, so the copy is fully written before it may be read
    // here.
    std::string text = ReadJson();
    if (text.empty()) co_return;
    std::string error;
    std::optional<RootCountry> root = DecodeRootCountry(text, &error);
    if (!root) {
        Log::Error("ReadCountryJson: " + countryListFile + ": " + error);
        co_return;
    }
    for (const CountrysData& group : root->content.Countrys)
        Log::Info("Country Category: " + Log::Outside(group.countryCategory));
}

std::string ReadCountryJson::ReadJson() {
    // A packaged folder given as an address cannot be opened as a file: the copy is read then.
    std::filesystem::path file = IsAddress(_folder) || _folder.empty()
                                     ? engine::Paths::Writable(countryListFile)
                                     : std::filesystem::path(_folder) / countryListFile;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // Reading an empty file leaves `in` in a good state, so the text is tested as well.
    if (!in || text.str().empty()) Log::Error("ReadCountryJson: cannot read " + file.string());
    return text.str();
}

GLOBE_COMPONENT(ReadCountryJson, FIELD(countryListFile));
