#pragma once
// The host's stand-in in the category browser's scene: it knows the packaged data folder, which
// the browser's start waits for, and takes the success report and the way back to the host.
#include <string>

#include "engine/core/Component.h"

class AndroidTestBtn : public engine::Behaviour {
public:
    static AndroidTestBtn* Instance;

    // The packaged folder of the browser's local files and bundles; filled when the object is
    // created if the scene leaves it empty.
    std::string fileRoot;
    std::string token;
    bool bgm = true;
    bool clickSound = true;

    // The folder as the queued loader reads it: a folder of this machine as a "file://" address.
    std::string FolderAddress() const {
        return fileRoot.find("://") == std::string::npos ? "file://" + fileRoot : fileRoot;
    }
    // A single picture of the folder's "textures", by its path under it ("coverImg/x.png"),
    // as a full address: the loader is given the address whole.
    std::string PictureAddress(const std::string& path) const { return FolderAddress() + "/textures/" + path; }

    void Awake() override;
    void OnDestroy() override;

    // Plays the click and asks the host to take the user back.
    void OnClickBtn();
    // The browser is up: said in the log only, the host is not called from here.
    void LoadSuccess();
    void ReceiveAndroidMsg(const std::string& args);
};
