// A TSS sprite: a rectangle of an image placed, sized, rotated, tinted,
// blended and optionally cut by a wipe, in a tree of sprites and on a level of
// the manager's level table. It holds counted references to its image and
// wipe. Windows only; main thread only.
#ifndef KS_GRAPHICS_TSSSPRITE_H
#define KS_GRAPHICS_TSSSPRITE_H

#include <windows.h>
#include <ddraw.h>
#include <d3d.h>

#include <cstdint>
#include <vector>

#include "base/dobject.h"
#include "base/drefptr.h"
#include "graphics/tssd3dx.h"
#include "graphics/tssgeom.h"
#include "graphics/tsslevels.h"
#include "graphics/tssimage.h"
#include "graphics/tsswipe.h"

namespace kevra {

class DtssManager;

// A sprite list (an image's or a wipe's users, a sprite's children): each
// sprite once. DtssAddSprite puts it last and is true when the list was
// empty (an image or a wipe then uploads its texture again).
bool DtssAddSprite(std::vector<DtssSprite*>& sprites, DtssSprite* sprite);
void DtssRemoveSprite(std::vector<DtssSprite*>& sprites, DtssSprite* sprite);

class DtssSprite : public DObject, public DtssLevelNode {
public:
    enum : uint32_t { SHOWN = 1, DIRTY = 2, ROTATED = 4, FREE_CORNER = 8 };

    DtssSprite() = default;
    ~DtssSprite() override;
    DtssSprite(const DtssSprite&) = delete;
    DtssSprite& operator=(const DtssSprite&) = delete;

    bool Create(DtssManager* manager, const DRefPtr<DtssImage>& image, int32_t level);
    void Release();
    void SetDraw(bool shown);
    bool SetLevel(int32_t level);
    // False, with nothing changed, when the parent lies in this sprite's subtree.
    bool SetParent(DtssSprite* parent);
    void SetWipe(const DRefPtr<DtssWipe>& wipe, int32_t mode);
    void MarkTreeDirty();
    void ResetRotation();
    void Rotate(int axis, float degrees);  // axis 0 X, 1 Y, 2 Z
    void SetAlphaTest(float x);
    void SetPos(int32_t x, int32_t y);
    void SetSize(int32_t width, int32_t height);
    void SetMap(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetPivot(float px, float py);
    void SetColor(int32_t corner, const float* rgba, int first, int count);
    void SetBlend(int32_t mode);
    void SetFreeCorner(bool on);
    void SetCornerPos(int32_t corner, float x, float y);
    void SetCornerTexel(int32_t corner, int32_t u, int32_t v);
    DPoint AbsPos() const;

    bool IsBound() const { return manager_ != nullptr; }
    uint32_t Flags() const { return flags_; }
    int32_t Level() const { return level_; }
    DRect Rect() const { return rect_; }
    DRect Map() const { return map_; }
    int32_t Blend() const { return blend_; }
    int32_t AlphaRef() const { return alphaRef_; }
    const DRefPtr<DtssImage>& Image() const { return image_; }
    const DtssMesh& Mesh() const { return mesh_; }
    DtssSprite* Parent() const { return parent_; }

private:
    friend class DtssManager;
    friend class DtssWipe;
    void BuildVertices();
    void ApplyWipeColor();
    void DetachChildren();
    void DetachWipe();
    void Draw();

    DtssManager* manager_ = nullptr;
    DRefPtr<DtssImage> image_;
    DRect map_;
    DRefPtr<DtssWipe> wipe_;
    int32_t wipeMode_ = 0;
    int32_t appliedLevel_ = -1;
    DtssSprite* parent_ = nullptr;
    std::vector<DtssSprite*> children_;
    uint32_t flags_ = 0;
    int32_t level_ = 0;
    DRect rect_;
    float pivot_[2] = {0.0f, 0.0f};
    D3DXMATRIX matrix_ = {};
    DtssColor colors_[4] = {};
    int32_t blend_ = 0;
    int32_t alphaRef_ = 0;
    bool oneToOne_ = false;  // texels land one to one on pixels (point sampling is enough)
    bool wipeFaded_ = false;  // the wipe grid passed the vertex cap: faded as a whole instead
    float cornerX_[4] = {}, cornerY_[4] = {};
    int32_t cornerU_[4] = {}, cornerV_[4] = {};
    DtssMesh mesh_;
};

}  // namespace kevra

#endif  // KS_GRAPHICS_TSSSPRITE_H
