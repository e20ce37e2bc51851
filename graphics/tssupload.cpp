// The TSS manager's texture uploads before a frame: images and wipes shown by
// some sprite are uploaded, and when video memory runs out the textures of
// unused (then all) images and wipes are evicted and the upload retried.
#include "graphics/tssmanager.h"

namespace kevra {

bool DtssManager::TakeUploadFailure() {
    if (seams.failUploads <= 0) return false;
    --seams.failUploads;
    return true;
}

bool DtssManager::UploadImages() {
    for (DtssImage* image : images_) {
        if (image->dynamic_ || image->sprites_.empty() || image->dirty_.width == 0 ||
            image->dirty_.height == 0) {
            continue;
        }
        if (TakeUploadFailure() || !image->Upload()) return false;
    }
    return true;
}

bool DtssManager::UploadWipes() {
    for (DtssWipe* wipe : wipes_) {
        if (wipe->sprites_.empty() || !wipe->dirty_) continue;
        if (TakeUploadFailure() || !wipe->Upload()) return false;
    }
    return true;
}

void DtssManager::EvictTextures(int level) {
    for (DtssImage* image : images_) {
        if (level == 1 || image->sprites_.empty()) image->ReleaseTexture();
    }
    if (multitexture_) {
        for (DtssWipe* wipe : wipes_) {
            if (level == 1 || wipe->sprites_.empty()) wipe->ReleaseMasks();
        }
    }
}

// Uploads while `need` is set: on failure the textures of unused images and
// wipes are evicted and the upload tried again, then those of all of them.
bool DtssManager::UploadEvicting(uint32_t& need, bool (DtssManager::*upload)()) {
    if (!(need & 1)) return true;
    if (!(this->*upload)()) {
        EvictTextures(0);
        if (!(this->*upload)()) {
            EvictTextures(1);
            if (!(this->*upload)()) return false;
        }
    }
    need &= ~1u;
    return true;
}

bool DtssManager::UpdateImages() { return UploadEvicting(imagesNeedUpload_, &DtssManager::UploadImages); }

bool DtssManager::UpdateWipes() { return UploadEvicting(wipesNeedUpload_, &DtssManager::UploadWipes); }

}  // namespace kevra
