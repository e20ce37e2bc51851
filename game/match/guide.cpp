// The guide panel's layout file reader.
#include "game/match/guide.h"

#include "game/frame/factories.h"
#include "game/frame/prp.h"

namespace {

void ReadRect(const CFileRef& file, HudRect& r)
{
    int32_t v[4];
    prpReadRect(file, v);
    r = {v[0], v[1], v[2], v[3]};
}

// Six integers per piece, 24 bytes: the rectangle first, then the pivot, the order the file stores
// them in.
void ReadPiece(const CFileRef& file, HudPiece& p)
{
    ReadRect(file, p.rect);
    int32_t pivot[2];
    prpReadPoint(file, pivot);
    p.pivotX = pivot[0];
    p.pivotY = pivot[1];
}

}  // namespace

// The reads follow the file's order, 23 pieces then the four gauge rectangles, 616 bytes in all;
// reordering them shifts every later value.
void guideReadLayout(const CFileRef& file, CGuideLayout& out)
{
    for (HudPiece& p : out.digit)
        ReadPiece(file, p);
    for (HudPiece& p : out.piece)
        ReadPiece(file, p);
    ReadRect(file, out.gaugeFrame);
    ReadRect(file, out.gaugeArea);
    ReadRect(file, out.gaugeFill);
    ReadRect(file, out.gaugeEmpty);
}

void guideLoadLayout(CGuideLayout& out) { guideReadLayout(sysCreateFile("data/guide/prop.prp", 1), out); }
