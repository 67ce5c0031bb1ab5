#pragma once
// The asset source of the category browser and the model viewer: five bundle files from the
// packaged data folder, picture sprites by name from three of them, 3D models placed in two
// copies (close-up and small), and the catalog update routine.
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "app/content/Entities.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/routine/Routine.h"

namespace engine {
class AssetBundle;
class Shader;
class Sprite;
class SpriteAtlas;
}  // namespace engine

class ResourceManager : public engine::Behaviour {
public:
    // Set in Awake, cleared in OnDestroy.
    static ResourceManager* Instance;

    engine::Ref<engine::Transform> modelParent;         // "Model": the close-up copies
    engine::Ref<engine::Transform> modelControlParent;  // "ModelControl": the small copies
    int layerSmallModel = 9;                            // render layer "SmallModel"
    int layerModel = 8;                                 // render layer "Model"

    // Bundle files, under the packaged data folder unless absolute; set before the loads.
    std::string earthModelPath = "/models/earth.ab";
    std::string _3dModelPath = "/models/3dmodel.ab";
    std::string _earthShowImgPath = "/textures/earthshowimg.ab";
    std::string _modelImgUrlPath = "/textures/modelimgurl.ab";
    std::string _coverImgPath = "/textures/coverimg.ab";

    std::shared_ptr<engine::AssetBundle> earthModelAb;
    std::shared_ptr<engine::AssetBundle> _3dModelAb;
    std::shared_ptr<engine::AssetBundle> _earthShowImgAb, _modelImgUrlAb, _coverImgAb;
    std::shared_ptr<engine::SpriteAtlas> saEarthShowImg, saModelImgUrl, saCoverImg;

    void Awake() override;
    void OnDestroy() override;

    engine::Routine LoadEarthModelAb();
    engine::Routine Load3DModelAb();
    engine::Routine LoadEarthShowImgAb();
    engine::Routine LoadModelImgUrlAb();
    engine::Routine LoadCoverImgAb();

    // Null (with an error line: the name and "不存在") when the atlas has no such sprite.
    std::shared_ptr<engine::Sprite> GetEarthShowImg(const std::string& name);
    std::shared_ptr<engine::Sprite> GetModelImgUrl(const std::string& name);
    std::shared_ptr<engine::Sprite> GetCoverImg(const std::string& name);

    // Places both copies of a model the first time; afterwards only sets their visibility
    // (true = visible) of the close-up copy and of the small copy.
    void LoadModel(const std::string& name, bool hideModel, bool hideModelControl);

    // Catalog update: check, update, then for each locator ask the size and download.
    engine::Routine DoUpdateCatalogs(std::function<void()> onError, std::function<void()> onSucceed);

    Entities::Root GetKNConfig();

    bool HasPlaced(const std::string& name) const { return _3dModels.count(name) > 0; }

private:
    engine::Routine LoadBundle(std::string path, std::shared_ptr<engine::AssetBundle>& bundle, const char* atlasName,
                               std::shared_ptr<engine::SpriteAtlas>* atlas, const char* message, bool logBundle);
    static std::shared_ptr<engine::Sprite> Lookup(const std::shared_ptr<engine::SpriteAtlas>& atlas,
                                                  const std::string& name);

    std::shared_ptr<engine::Shader> _standardShader;
    std::set<std::string> _3dModels;
};
