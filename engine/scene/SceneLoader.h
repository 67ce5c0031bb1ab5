#pragma once
// Reads scene and template files into detached trees. Nothing enters the world here: the
// caller attaches the result only when the whole file read without error, so a bad file
// leaves the current scene as it is.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/scene/AssetRefs.h"

namespace engine {

struct SceneFileResult {
    std::vector<std::unique_ptr<SceneObject>> roots;
    std::string error;  // "<file>: <object path>: <component>.<field>: <what>"
    bool ok() const { return error.empty(); }
};

class SceneLoader {
public:
    // Folders of data/scenes and data/templates; file names are "<name>.json".
    static void SetFolders(std::string scenes, std::string templates);
    static const std::string& ScenesFolder();
    static const std::string& TemplatesFolder();

    static SceneFileResult LoadSceneFile(const std::string& path);
    static SceneFileResult LoadSceneText(const std::string& text, const std::string& fileLabel);
    static bool SceneExists(const std::string& name);

    // A cached template by name; null with `error` set when it does not load.
    static std::shared_ptr<SceneObject> LoadTemplate(const std::string& name, std::string& error);
    static void ClearTemplateCache();
};

}  // namespace engine
