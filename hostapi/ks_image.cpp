// Image object host functions and built-in slots: create, load, copy,
// duplicate, write and destroy images, the screen image, and the text layout
// state of the current image.
#include "hostapi/ks_image.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "base/dpath.h"
#include "blit/dimgblt.h"
#include "engine/datafile.h"
#include "engine/engine.h"
#include "engine/scriptname.h"
#include "framework/dentry.h"
#include "graphics/dimgload.h"
#include "graphics/dimgsave.h"
#include "graphics/dscreenimages.h"
#include "graphics/dsusie.h"
#include "graphics/dspritescreen.h"
#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"
#include "hostapi/hostslot.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

namespace kevra {

DSeam<KsImageDisplay> g_imageDisplay;

namespace {

const KsImageDisplay& Display() { return g_imageDisplay.Get(); }

// The image functions work only in Draw mode with the Draw unit running.
bool Usable() { return !VmIsTssMode() && Display().images != nullptr; }

// Registers the new image (unless flags has 8), wraps it in a new image
// object (with the source's text state when there is a source) and applies
// the changed and draw flags.
DRefPtr<CImage> Finish(const DRefPtr<DSpriteImage>& image, int32_t level, int32_t flags,
                       const CImage* source) {
    if (!image)
        return DRefPtr<CImage>();
    if (!(flags & KS_IMAGE_NO_LEVEL)) {
        // Without a sprite screen there are no levels: registration is refused.
        if (!Display().sprites || !image->SetLevel(Display().sprites, level))
            return DRefPtr<CImage>();
    }
    DRefPtr<CImage> object;
    object.Create(1);
    if (!(source ? object->InitFrom(*source, image) : object->Attach(image)))
        return DRefPtr<CImage>();
    image->MarkUpdate();
    if (flags & KS_IMAGE_HIDDEN)
        image->SetDraw(false);
    if (source && (flags & KS_IMAGE_SHOWN))
        image->SetDraw(true);
    return object;
}

// A 2D image of the picture's size (or its left half) with the picture's
// colour, and the alpha plane the flags ask for.
DRefPtr<DSpriteImage> FromPicture(const DMemImage& picture, int32_t flags) {
    const int32_t w = picture.GetWidth(), h = picture.GetHeight();
    if (flags & KS_IMAGE_MASKED) {
        const int32_t half = w / 2;
        if (half < 1)
            return DRefPtr<DSpriteImage>();
        DRefPtr<DSpriteImage> image = Display().images->CreateImage(half, h);
        DRefPtr<DImage> pixels = image ? image->GetPixels() : DRefPtr<DImage>();
        if (!pixels)
            return DRefPtr<DSpriteImage>();
        DimgCopyColor(*pixels, picture, uint32_t(half), uint32_t(h), 0, 0, 0, 0);
        // The mask is read as RGB24: the picture itself, or a copy of its right half.
        const DImage* mask = &picture;
        int32_t maskX = half;
        DMemImage rgb;
        if (picture.GetFormat() != DPF_RGB24) {
            if (!rgb.Create(uint32_t(half), uint32_t(h), DPF_RGB24))
                return DRefPtr<DSpriteImage>();
            DimgCopyConvert(rgb, picture, uint32_t(half), uint32_t(h), 0, 0, half, 0);
            mask = &rgb;
            maskX = 0;
        }
        if (!image->EnableAlpha(true))
            return DRefPtr<DSpriteImage>();
        uint8_t* plane = image->GetAlphaPlane().Get();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < half; ++x) {
                const uint8_t* p = mask->GetPixelAddress(maskX + x, y);
                const double grey = p[0] * 0.3 + p[1] * 0.59 + p[2] * 0.11;
                const long level = std::lrint(grey);
                plane[size_t(y) * size_t(half) + size_t(x)] =
                    uint8_t((level > 255 ? 255 : level) >> 3);
            }
        return image;
    }
    DRefPtr<DSpriteImage> image = Display().images->CreateImage(w, h);
    DRefPtr<DImage> pixels = image ? image->GetPixels() : DRefPtr<DImage>();
    if (!pixels)
        return DRefPtr<DSpriteImage>();
    DimgCopyColorConstAlpha(*pixels, picture, uint32_t(w), uint32_t(h), 0, 0, 0, 0, 0);
    if (flags & KS_IMAGE_ALPHA) {
        const DImage* alpha = &picture;
        DMemImage rgba;
        if (picture.GetFormat() != DPF_RGBA32) {
            if (!rgba.Create(uint32_t(w), uint32_t(h), DPF_RGBA32))
                return DRefPtr<DSpriteImage>();
            DimgCopyAlpha(rgba, picture, uint32_t(w), uint32_t(h), 0, 0, 0, 0);
            alpha = &rgba;
        }
        if (!image->EnableAlpha(true))
            return DRefPtr<DSpriteImage>();
        uint8_t* plane = image->GetAlphaPlane().Get();
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* p = alpha->GetPixelAddress(0, y);
            for (int32_t x = 0; x < w; ++x)
                plane[size_t(y) * size_t(w) + size_t(x)] = uint8_t(p[4 * x + 3] >> 3);
        }
    }
    return image;
}

DRefPtr<CImage> ImageOf(ksHandle handle, const char* function) {
    return HostCellObject(handle, KS_CELL_IMAGE, function).StaticCast<CImage>();
}

DRefPtr<CImage> CurrentImage() { return HostCurrent<CImage>(VALUE_IMAGE); }

void SetImageResult(CVmContext* c, const DRefPtr<CImage>& image) {
    VmResult(c)->SetObject(DRefPtr<DObject>(image), VALUE_IMAGE, VmDestroyFunctionOf(VALUE_IMAGE));
}

void Fail(CVmContext* c, const char* message, const char* name) {
    std::string text(message);
    if (name) {
        text += "\n\"";
        text += name;
        text += "\"";
    }
    VmBuiltinError(c, text.c_str());
}

const char kLoadError[] = "イメージを読み込めません。";
const char kCreateError[] = "イメージを作成できません。\nメモリが不足しています。";
const char kWriteError[] = "イメージを書き出せません。";

void LoadImageSlot(CVmContext* c) {
    VmArgText name(c, 1);
    const std::string kept(name.Get());
    DRefPtr<CImage> image = ImageLoad(kept.c_str(), VmArgInt(c, 2), VmArgInt(c, 3));
    if (!image)
        return Fail(c, kLoadError, kept.c_str());
    SetImageResult(c, image);
}

void CreateImageSlot(CVmContext* c) {
    DRefPtr<CImage> image =
        ImageCreate(VmArgInt(c, 1), VmArgInt(c, 2), VmArgInt(c, 3), VmArgInt(c, 4));
    if (!image)
        return Fail(c, kCreateError, nullptr);
    SetImageResult(c, image);
}

void CopyOrDuplicate(CVmContext* c, bool share) {
    DRefPtr<CImage> current = CurrentImage();
    DRefPtr<CImage> image =
        current ? ImageCopy(*current, VmArgInt(c, 1), VmArgInt(c, 2), share) : DRefPtr<CImage>();
    if (!image)
        return Fail(c, kCreateError, nullptr);
    SetImageResult(c, image);
}
void DuplicateImageSlot(CVmContext* c) { CopyOrDuplicate(c, true); }
void CopyImageSlot(CVmContext* c) { CopyOrDuplicate(c, false); }

void WriteImageSlot(CVmContext* c) {
    VmArgText name(c, 1);
    const std::string kept(name.Get());
    const int32_t type = VmArgInt(c, 2);
    DRefPtr<CImage> current = CurrentImage();
    if (!current || !ImageWrite(kept.c_str(), type, *current))
        Fail(c, kWriteError, kept.c_str());
}

void ScreenImageSlot(CVmContext* c) { SetImageResult(c, Display().screen); }

void GetTextRectSlot(CVmContext* c) {
    DRefPtr<CImage> current = CurrentImage();
    if (!current)
        return;
    CValue* array = c->GetArg(1);
    array->GetArrayItem("0")->SetInt(current->textRect.x);
    array->GetArrayItem("1")->SetInt(current->textRect.y);
    array->GetArrayItem("2")->SetInt(current->textRect.width);
    array->GetArrayItem("3")->SetInt(current->textRect.height);
}

void SetTextRectSlot(CVmContext* c) {
    DRefPtr<CImage> current = CurrentImage();
    if (current)
        current->textRect = DRect(VmArgInt(c, 1), VmArgInt(c, 2), VmArgInt(c, 3), VmArgInt(c, 4));
}

void SetTextModeSlot(CVmContext* c) {
    DRefPtr<CImage> current = CurrentImage();
    if (current)
        current->textMode = VmArgInt(c, 1);
}

// The program entry loads the Susie plug-ins beside the program before the
// application object exists and frees them after everything else; the
// engine's program sets the entry's hooks for that before it starts.
void SusieInitHook() { DSusieInit(); }
void SusieExitHook() { DSusieExit(); }
const DappStartupHooks kSusieHooks = {&SusieInitHook, &SusieExitHook};
const bool g_susieHooks = (DappSetStartupHooks(&kSusieHooks), true);

}  // namespace

DRefPtr<CImage> ImageCreate(int32_t width, int32_t height, int32_t level, int32_t flags) {
    if (!Usable())
        return DRefPtr<CImage>();
    // Sizes of 0 or below, or beyond what an image may hold, are refused.
    if (width <= 0 || height <= 0 || !DimgSizeAllowed(uint64_t(width), uint64_t(height)))
        return DRefPtr<CImage>();
    DRefPtr<DSpriteImage> image = Display().images->CreateImage(width, height);
    DRefPtr<DImage> pixels = image ? image->GetPixels() : DRefPtr<DImage>();
    if (!pixels)
        return DRefPtr<CImage>();
    return Finish(image, level, flags, nullptr);
}

DRefPtr<CImage> ImageLoad(const char* name, int32_t level, int32_t flags) {
    if (!Usable() || !name)
        return DRefPtr<CImage>();
    DFile file;
    if (!EngineOpenDataFile(name, file))
        return DRefPtr<CImage>();
    DMemImage picture;
    try {
        if (!DimgLoad(file, picture))
            return DRefPtr<CImage>();
        return Finish(FromPicture(picture, flags), level, flags, nullptr);
    } catch (const std::bad_alloc&) {
        return DRefPtr<CImage>();
    }
}

DRefPtr<CImage> ImageCopy(const CImage& source, int32_t level, int32_t flags, bool share) {
    if (!Usable())
        return DRefPtr<CImage>();
    DRefPtr<DSpriteImage> from = source.GetImage();
    if (!from)
        return DRefPtr<CImage>();
    DRefPtr<DSpriteImage> image =
        share ? Display().images->DuplicateImage(from) : Display().images->CopyImage(from);
    return Finish(image, level, flags, &source);
}

bool ImageWrite(const char* name, int32_t type, const CImage& image) {
    if (VmIsTssMode() || !name)
        return false;
    // An unknown type is refused before any file is touched.
    if (type != DIMG_SAVE_BMP && type != DIMG_SAVE_PNG)
        return false;
    DRefPtr<DSpriteImage> sprite = image.GetImage();
    DRefPtr<DImage> pixels = sprite ? sprite->GetPixels() : DRefPtr<DImage>();
    if (!pixels)
        return false;
    // Relative to the current task's folder, never inside an archive.
    // A name that does not fit a path is refused: cut, it would write another file.
    DString path;
    if (!EngineResolveScriptName(name, &path))
        return false;
    DFrameLock lock(sprite->GetSurface().Get());
    return DimgSaveFile(path.GetChars(), type, *pixels);
}

void HostResetImage() {
    if (VmIsTssMode())
        return;
    // The screen image starts over with the text state of a new image.
    if (Display().screen)
        Display().screen->ResetText();
    VmSetCurrentObject(VALUE_IMAGE, DRefPtr<DObject>(Display().screen));
}

namespace {

const VmBuiltinSlot kSlots[] = {
    {74, &LoadImageSlot, "LoadImage"},
    {105, &CreateImageSlot, "CreateImage"},
    {161, &DuplicateImageSlot, "DuplicateImage"},
    {177, &CopyImageSlot, "CopyImage"},
    {216, &WriteImageSlot, "WriteImage"},
    {150, &ScreenImageSlot, "GetScreenImage"},
    {82, &GetTextRectSlot, "GetTextRect"},
    {83, &SetTextRectSlot, "SetTextRect"},
    {84, &SetTextModeSlot, "SetTextMode"},
};

}  // namespace

void HostRegisterImageBuiltins() {
    VmRegisterBuiltins(kSlots);
}

}  // namespace kevra

// ---- host functions ----

using namespace kevra;

namespace {

// The export `name`: a new image cell with ImageCopy of image (duplicate as
// ImageCopy takes it), or null.
ksHandle CopyExport(const char* name, ksHandle image, int32_t level, int32_t flags, bool duplicate) {
    return HostGuard(name, static_cast<ksHandle>(nullptr), [&] {
        if (!Usable())
            return static_cast<ksHandle>(nullptr);
        DRefPtr<CImage> source = ImageOf(image, name);
        return source ? HostNewCell(KS_CELL_IMAGE, DRefPtr<DObject>(ImageCopy(*source, level, flags, duplicate)))
                      : static_cast<ksHandle>(nullptr);
    });
}

}  // namespace

extern "C" {

ksHandle KSAPI ksCreateImage(int32_t width, int32_t height, int32_t level, int32_t flags) {
    return HostGuard("ksCreateImage", static_cast<ksHandle>(nullptr), [&] {
        return HostNewCell(KS_CELL_IMAGE, DRefPtr<DObject>(ImageCreate(width, height, level, flags)));
    });
}

ksHandle KSAPI ksLoadImage(const char* name, int32_t level, int32_t flags) {
    return HostGuard("ksLoadImage", static_cast<ksHandle>(nullptr), [&] {
        return HostNewCell(KS_CELL_IMAGE, DRefPtr<DObject>(ImageLoad(name, level, flags)));
    });
}

ksHandle KSAPI ksCopyImage(ksHandle image, int32_t level, int32_t flags) {
    return CopyExport("ksCopyImage", image, level, flags, false);
}

ksHandle KSAPI ksDuplicateImage(ksHandle image, int32_t level, int32_t flags) {
    return CopyExport("ksDuplicateImage", image, level, flags, true);
}

int32_t KSAPI ksWriteImage(const char* name, int32_t type, ksHandle image) {
    return HostGuard("ksWriteImage", int32_t(0), [&] {
        if (VmIsTssMode())
            return int32_t(0);
        DRefPtr<CImage> source = ImageOf(image, "ksWriteImage");
        return int32_t(source && ImageWrite(name, type, *source) ? 1 : 0);
    });
}

void KSAPI ksDestroyImage(ksHandle image) {
    HostGuardVoid("ksDestroyImage", [&] {
        if (!VmIsTssMode())
            HostDestroyCell(image, KS_CELL_IMAGE, "ksDestroyImage");
    });
}

ksHandle KSAPI ksGetScreen() {
    return HostGuard("ksGetScreen", static_cast<ksHandle>(nullptr), [&] {
        if (VmIsTssMode())
            return static_cast<ksHandle>(nullptr);
        return HostNewCell(KS_CELL_IMAGE, DRefPtr<DObject>(Display().screen));
    });
}

}  // extern "C"
