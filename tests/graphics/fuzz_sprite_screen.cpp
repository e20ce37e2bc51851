// Fuzzer of the sprite screen: the input is decoded into a screen (size, cell
// size, format, level count) and a sequence of sprite changes — new sprites,
// moves, source rectangles, draw flags, looks, pixels, parents, levels,
// releases, duplicates, marks, cell sizes — with frames in between. Every
// frame runs Update + Render of the dirty areas and must give exactly the
// picture of a full recomposition of every sprite; a frame with a change
// between Update and Render must draw the dirty areas from the sprites'
// current state. Anything else aborts.
// Every byte string decodes to something, and missing bytes read as zero.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/dspritescreen.h"
#include "fuzz_input.h"
#include "sprite_support.h"

using namespace kevra;
using namespace spritetest;

namespace {

using Input = FuzzInput;

// A position moved by a step, held within 32 bits (positions may be extreme).
int32_t Nudge(int32_t at, int32_t step) {
    return int32_t(std::clamp<int64_t>(int64_t{at} + step, INT32_MIN, INT32_MAX));
}

constexpr uint16_t kKey = 0xF81F;
constexpr size_t kMaxSprites = 24;

struct Fuzz {
    Input& in;
    Screen& screen;
    DSpriteScreen ss;
    DRefPtr<DSpriteImage> target, reference;
    std::vector<DRefPtr<DSpriteImage>> sprites;  // [0]: the opaque background
    int32_t levels = 1;
    int32_t width = 1, height = 1;

    Fuzz(Input& input, Screen& s) : in(input), screen(s) {}

    bool Start() {
        width = in.Range(1, 160);
        height = in.Range(1, 120);
        levels = in.Range(2, 8);
        target = screen.Make(width, height);
        reference = screen.Make(width, height);
        if (!target || !reference || !ss.Create(target) || !ss.SetLevelCount(levels) ||
            !ss.SetCellSize(in.Range(1, 48)))
            return false;
        // An opaque background at level 0 repaints every dirty pixel.
        DRefPtr<DSpriteImage> back = screen.Make(width, height);
        if (!back)
            return false;
        Rng rng(in.U8());
        FillRandom(*back, rng, 0, 0);
        back->MarkUpdate();
        back->SetLevel(&ss, 0);
        sprites.push_back(back);
        return true;
    }

    void Style(DSpriteImage& s) {
        const uint8_t bits = in.U8();
        s.SetTrans16((bits & 1) != 0, kKey);
        s.SetFastTrans((bits & 2) != 0);
        s.EnableAlpha((bits & 4) != 0);
        if (s.GetAlphaPlaneRef() && (bits & 8)) {
            Rng rng(in.U8());
            FillAlphaRandom(s, rng);
        }
        s.SetBlend(int32_t(bits >> 4) % 9 - 1);
        s.SetAlphaLevel(uint32_t(in.U8() % 32));
    }

    DSpriteImage* Pick() {
        if (sprites.size() < 2)
            return nullptr;
        return sprites[1 + in.U8() % (sprites.size() - 1)].Get();
    }

    // A changed look: this image and every image sharing its surface.
    void Changed(DSpriteImage& s) {
        for (auto& p : sprites)
            if (p->GetSurface().Get() == s.GetSurface().Get())
                p->MarkUpdate();
    }

    void NewSprite() {
        const int32_t w = in.Range(1, 64), h = in.Range(1, 64);
        const uint8_t kind = in.U8();
        DRefPtr<DSpriteImage> s = (kind & 1) ? screen.list.CreateDibImage(w, h) : screen.Make(w, h);
        if (!s)
            return;
        Rng rng(in.U8());
        FillRandom(*s, rng, kKey, uint32_t(kind >> 1) % 100);
        Style(*s);
        s->SetPos(in.Coord(-70, width + 5), in.Coord(-70, height + 5));
        s->MarkUpdate();
        s->SetLevel(&ss, in.Range(1, levels - 1));
        sprites.push_back(s);
    }

    // Update + Render, then the picture against a full recomposition.
    void Frame() {
        ss.Update();
        ss.Render();
        ss.ClearDirty();
        reference->Fill16(0x1234);
        Recompose(ss, *reference);
        if (!SamePixels(*target, *reference))
            std::abort();
    }

    // Update, a change, then Render: the change is seen (current draw flags,
    // rectangles and registrations, the screen positions of the Update).
    // Every image is then marked for the next Update to repair the picture.
    void FrameWithChange() {
        ss.Update();
        DSpriteImage* s = Pick();
        if (s) {
            switch (in.U8() % 6) {
            case 0:
                s->SetDraw(!s->IsDraw());
                break;
            case 1:
                s->SetFlags(s->GetFlags() ^ DSprite::kDraw);
                break;
            case 2:
                s->SetRect(in.Coord(-5, 70), in.Coord(-5, 70), in.Coord(-3, 75), in.Coord(-3, 75));
                break;
            case 3:
                s->Unregister(&ss);
                break;
            case 4:
                s->SetLevel(&ss, in.Range(1, levels - 1));
                break;
            default:
                for (size_t i = 1; i < sprites.size(); ++i) {
                    if (sprites[i].Get() == s) {
                        sprites[i]->Release();
                        sprites.erase(sprites.begin() + ptrdiff_t(i));
                        break;
                    }
                }
                break;
            }
        }
        for (auto& p : sprites)
            p->MarkUpdate();
        reference->Blt(0, 0, width, height, target.Get(), 0, 0, 0);
        ExpectedRender(ss, *reference);
        ss.Render();
        ss.ClearDirty();
        if (!SamePixels(*target, *reference))
            std::abort();
    }

    void Step() {
        const uint8_t op = in.U8() % 13;
        if (op == 0) {
            if (sprites.size() < kMaxSprites)
                NewSprite();
            return;
        }
        if (op == 12) {
            if (in.U8() & 1)
                FrameWithChange();
            else
                Frame();
            return;
        }
        if (op == 11) {  // a mark anywhere, or a new cell size
            if (in.U8() & 1) {
                const int32_t x = in.Coord(-40, width), y = in.Coord(-40, height);
                ss.MarkDirtyRect(x, y, in.Coord(-5, 90), in.Coord(-5, 90));
            } else {
                ss.SetCellSize(in.Range(1, 48));
            }
            return;
        }
        DSpriteImage* s = Pick();
        if (!s)
            return;
        switch (op) {
        case 1:  // moves mark nothing themselves
            s->SetPos(Nudge(s->GetPos().x, in.Range(-40, 40)), Nudge(s->GetPos().y, in.Range(-40, 40)));
            break;
        case 2:
            s->SetPos(in.Coord(-70, width + 5), in.Coord(-70, height + 5));
            break;
        case 3:
            s->SetRect(in.Coord(-5, 70), in.Coord(-5, 70), in.Coord(-3, 75), in.Coord(-3, 75));
            s->MarkUpdate();
            break;
        case 4:
            s->SetDraw(!s->IsDraw());
            s->MarkUpdate();
            break;
        case 5:
            Style(*s);
            Changed(*s);
            break;
        case 6:
            s->FillRect16(in.Range(-5, 60), in.Range(-5, 60), in.Range(0, 40), in.Range(0, 40),
                          (in.U8() & 1) ? kKey : uint32_t(in.U8()) * 257u);
            if (s->IsFastTrans())
                s->SetFastTrans(true);
            Changed(*s);
            break;
        case 7: {  // a new parent (cycles refused), or none
            DRefPtr<DSprite> parent;
            if (DSpriteImage* p = (in.U8() & 1) ? Pick() : nullptr)
                parent = DRefPtr<DSprite>::Unowned(p);
            s->SetParent(parent);
            s->MarkUpdate();
            break;
        }
        case 8:  // a change of level; registering anew also sets the update flag
            if (!s->GetSpriteScreen())
                s->MarkUpdate();
            s->SetLevel(&ss, in.Range(1, levels - 1));
            break;
        case 9:
            if (s->GetSpriteScreen()) {
                s->Unregister(&ss);
            } else {
                s->MarkUpdate();
                s->SetLevel(&ss, in.Range(1, levels - 1));
            }
            break;
        default: {  // released or dropped (children become top-level), or duplicated
            const uint8_t how = in.U8() % 3;
            if (how == 2) {
                DRefPtr<DSpriteImage> dup =
                    screen.list.DuplicateImage(DRefPtr<DSpriteImage>::Unowned(s));
                if (dup && sprites.size() < kMaxSprites) {
                    dup->SetPos(in.Coord(-40, width), in.Coord(-40, height));
                    dup->MarkUpdate();
                    dup->SetLevel(&ss, in.Range(1, levels - 1));
                    sprites.push_back(dup);
                }
                break;
            }
            for (size_t i = 1; i < sprites.size(); ++i) {
                if (sprites[i].Get() != s)
                    continue;
                if (how == 0)
                    sprites[i]->Release();
                sprites.erase(sprites.begin() + ptrdiff_t(i));
                break;
            }
            break;
        }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const int32_t format = (in.U8() & 1) ? DPF_ARGB1555 : DPF_RGB565;
    Screen screen(format);
    if (!screen.hal_.ok())
        return 0;
    Fuzz fuzz(in, screen);
    if (!fuzz.Start())
        return 0;
    // Bounded work per input: at most this many steps.
    for (int step = 0; step < 2000 && in.More(); ++step)
        fuzz.Step();
    fuzz.Frame();
    return 0;
}
