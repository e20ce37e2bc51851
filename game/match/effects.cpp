// The effect manager: loading, the pools, spawning and freeing, the update
// passes, and drawing the runs and the drop shadows.
#include "game/match/effects.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/ddebuglog.h"
#include "game/frame/factories.h"
#include "base/dmath.h"
#include "game/match/chara.h"
#include "game/match/entries.h"
#include "game/match/match.h"

namespace {

constexpr float kPi = 3.1415927f;

// One debug-log line for a reference from outside that names nothing, the
// first of its kind in a match only (an animation may repeat it every loop).
void LogBadReference(bool& logged, const char* what, int32_t n)
{
    // There is one flag per kind of reference, so each kind logs at most once until the flag is
    // reset.
    if (logged)
        return;
    logged = true;
    char line[96];
    std::snprintf(line, sizeof line, "[CEffectManager] %s %d does not exist\n", what, n);
    kevra::g_debugLog.Write(line);
}

// a + b as the 32-bit sum wraps (points and rectangles may come from data).
int32_t WrapAdd(int32_t a, int64_t b) { return static_cast<int32_t>(uint32_t(a) + uint32_t(uint64_t(b))); }

// Takes slot out of a list of active indices; the last one swaps into its
// place.
void DropIndex(int32_t* index, int32_t& active, int32_t slot)
{
    // The search is linear over the active prefix. A slot that is not there leaves the list
    // unchanged.
    for (int32_t i = 0; i < active; ++i)
        if (index[i] == slot) {
            // Swapping rather than shifting puts the freed slot at index active - 1, so after the
            // decrement it is the first free entry and the next one handed out.
            std::swap(index[i], index[active - 1]);
            --active;
            return;
        }
}

}  // namespace

void CEffectManager::Init(CMatch* m)
{
    match = m;
    // Both index arrays start as the identity. The first active entries are the slots in use and
    // the rest are free, and Spawn takes slots from the front of the free part.
    for (int i = 0; i < kEffectPool; ++i)
        instanceIndex[i] = particleIndex[i] = i;
    activeInstances = activeParticles = 0;
    Load();
}

void CEffectManager::Load()
{
    // Release first clears the live runs and drops the images and data of any earlier load, so a
    // reload starts empty.
    Release();
    effectReadProp(sysCreateFile("data/effect/prop.prp", 1), data);

    // The distinct image numbers the frames use, in number order.
    std::vector<int32_t> numbers(data.frameCount);
    for (uint32_t f = 0; f < data.frameCount; ++f)
        numbers[f] = data.frames[f].image;
    // Sorting and removing duplicates loads each image once. For example frames using images 7, 3,
    // 7 give numbers [3, 7] and imageCount 2.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    imageCount = static_cast<uint32_t>(numbers.size());
    images.Create(imageCount);
    for (uint32_t i = 0; i < imageCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "data/effect/img%d", numbers[i]);
        images[i] = sysLoadImage(name);
    }
    // entryOf binary-searches the sorted numbers and gives the image's position, or -1 when it is
    // absent. In the example above, frame images 7, 3, 7 map to entries 1, 0, 1.
    auto entryOf = [&](int32_t image) {
        const auto at = std::lower_bound(numbers.begin(), numbers.end(), image);
        return at != numbers.end() && *at == image ? static_cast<int32_t>(at - numbers.begin()) : -1;
    };
    frameImage.Create(data.frameCount);
    for (uint32_t f = 0; f < data.frameCount; ++f)
        frameImage[f] = entryOf(data.frames[f].image);
    // The shadow image may be none of the frames' images; it then maps to -1 and DrawShadows draws
    // nothing.
    shadowImage = entryOf(data.shadow.image);
}

void CEffectManager::Spawn(int32_t definition, const CEffectPoint& point, int32_t owner, int32_t facing,
                           float scale, float angle)
{
    // When the pool is full the spawn is dropped without a log line.
    if (activeInstances >= kEffectPool)
        return;
    if (definition < 0 || static_cast<uint32_t>(definition) >= data.defCount) {
        LogBadReference(loggedDefinition_, "effect definition", definition);
        return;
    }
    // This takes the first free slot and marks it active in the same step.
    const int32_t slot = instanceIndex[activeInstances++];
    EffectInstance& inst = instances[slot];
    inst.owner = owner;
    inst.facing = facing;
    inst.scale = scale;
    inst.angle = angle;
    inst.def = &data.defs[static_cast<uint32_t>(definition)];
    inst.x = point.x;
    inst.y = point.y;
    // A definition without bit 0 is fixed where it spawns: the owner's point plus the offset, with
    // x mirrored when facing is not 1. For example an owner at (100, 50), point (10, -5) and
    // facing 0 give (90, 45).
    if (!(inst.def->flags & 1)) {
        const CEffectPoint o = OwnerPoint(owner);
        // The negation is done in 64 bits so that the lowest int32 x does not overflow before
        // WrapAdd wraps the sum.
        inst.x = WrapAdd(o.x, facing == 1 ? point.x : -int64_t(point.x));
        inst.y = WrapAdd(o.y, point.y);
    }
    // Resetting the run drops any sprite left from the slot's last use. Its keys point into data,
    // so data must outlive every active instance.
    inst.run = EffectRun();
    inst.run.parent = slot;
    inst.run.keys = &inst.def->keys;
}

void CEffectManager::FreeParticle(int32_t slot)
{
    particles[slot].sprite = nullptr;
    DropIndex(particleIndex, activeParticles, slot);
}

void CEffectManager::FreeInstance(int32_t slot)
{
    instances[slot].run.sprite = nullptr;
    // An instance's particles are freed first, because they find their parent by slot index and a
    // reused slot would give them a new parent.
    for (int32_t i = 0; i < activeParticles;) {
        const int32_t p = particleIndex[i];
        if (particles[p].parent == slot)
            FreeParticle(p);  // the last one swaps into place i
        else
            ++i;
    }
    DropIndex(instanceIndex, activeInstances, slot);
}

void CEffectManager::Step(int32_t owner)
{
    // i is not advanced after a free, because the swap in DropIndex moves an unvisited index into
    // place i.
    for (int32_t i = 0; i < activeInstances;) {
        const int32_t slot = instanceIndex[i];
        if (owner >= 0 && instances[slot].owner != owner) {
            ++i;
            continue;
        }
        if (StepRun(instances[slot].run))
            FreeInstance(slot);  // the last active one swaps into place i
        else
            ++i;
    }
    // Particles spawned in this pass join the end of the list and take their
    // first step in it too.
    int32_t budget = kParticleStepBudget;
    // The particle pass runs after the instance pass, so particles spawned this update are stepped
    // in the same update.
    for (int32_t i = 0; i < activeParticles;) {
        const int32_t slot = particleIndex[i];
        EffectRun& run = particles[slot];
        // The owner filter goes through the parent instance, since a particle has no owner of its
        // own.
        if (owner >= 0 && instances[run.parent].owner != owner) {
            ++i;
            continue;
        }
        // The budget counts particles stepped, not freed. Once it runs out, the remaining
        // particles wait until the next Step.
        if (budget-- == 0) {
            if (!loggedBudget_)
                kevra::g_debugLog.Write(
                    "[CEffectManager] particles spawn and end without a stop: the rest step next "
                    "update\n");
            loggedBudget_ = true;
            break;
        }
        if (StepRun(run))
            FreeParticle(slot);
        else
            ++i;
    }
}

void CEffectManager::Update() { Step(-1); }

void CEffectManager::UpdateOwner(int32_t owner)
{
    if (owner >= 0)
        Step(owner);
}

void CEffectManager::Clear()
{
    // Particles are freed before instances, so each FreeInstance finds no children left to scan.
    while (activeParticles > 0)
        FreeParticle(particleIndex[activeParticles - 1]);
    while (activeInstances > 0)
        FreeInstance(instanceIndex[activeInstances - 1]);
}

void CEffectManager::Release()
{
    // Live runs are cleared before data is reset, because instances and runs hold pointers into
    // data.defs.
    Clear();
    for (CSpriteRef& s : shadows)
        s = nullptr;
    images = nullptr;
    frameImage = nullptr;
    imageCount = 0;
    shadowImage = -1;
    data = CEffectData();
}

void CEffectManager::PlayEffectSound(int32_t n)
{
    if (!match)
        return;
    // A sound number outside the game sound set is logged once and not played.
    if (n < 0 || n >= match->seGame.effectCount) {
        LogBadReference(loggedSound_, "sound effect", n);
        return;
    }
    match->seGame.Play(n);
}

CEffectPoint CEffectManager::OwnerPoint(int32_t owner) const
{
    CEffectPoint p;
    if (!match)
        return p;
    // The drawn point is lifted by height (y - z). Any other owner gives a default CEffectPoint.
    if (entryIsPlayer(owner)) {
        if (const CChara* c = match->GetChara(owner))
            p = {c->x, c->y - c->z};
    } else if (entryIsItem(owner)) {
        const ItemSlot& s = match->items.slots[owner - kEntryItemFirst];
        p = {s.x, s.y - s.z};
    } else if (owner >= kEntryExtraFirst && owner < kEntryExtraFirst + kSpecialSlots) {
        const SpecialSlot& s = match->specials.slots[owner - kEntryExtraFirst];
        p = {s.x, s.y - s.z};
    }
    return p;
}

int32_t CEffectManager::OwnerLevel(int32_t owner, bool behind) const
{
    // Effects of a special slot are drawn at the level of the player stored in that slot's owner
    // field.
    int32_t player = -1;
    if (entryIsPlayer(owner))
        player = owner;
    else if (match && owner >= kEntryExtraFirst && owner < kEntryExtraFirst + kSpecialSlots)
        player = match->specials.slots[owner - kEntryExtraFirst].owner;
    const CChara* c = match ? match->GetChara(player) : nullptr;
    if (!c)
        return 5;
    // A behind run shares the character's level, and any other run goes 5 levels above it. With no
    // character found the level is 5.
    return behind ? c->drawLevel : c->drawLevel + 5;
}

void CEffectManager::DrawRun(EffectRun& run, const EffectInstance& inst, const EffectRun* parentRun)
{
    // A run with no frame mode or a frame outside the file is skipped, and its sprite is not
    // updated.
    if (run.frameMode == 0 || run.frame < 0 || static_cast<uint32_t>(run.frame) >= data.frameCount)
        return;
    const CEffectFrame& f = data.frames[static_cast<uint32_t>(run.frame)];
    // The sprite is made on the first draw. Every frame's image is among the loaded numbers, so
    // its entry is never -1.
    if (!run.sprite) {
        const int32_t entry = frameImage[static_cast<uint32_t>(run.frame)];
        run.sprite = sysCreateSprite(images[static_cast<uint32_t>(entry)], 0, 0);
        const ksHandle h = hostHandle(run.sprite);
        g_host.kstsSetSpriteNcMode(h, 1);
        // The four corners map the frame's source rectangle in the order top-left, top-right,
        // bottom-left, bottom-right, the same order as corners below.
        const int32_t right = WrapAdd(f.x, f.w), bottom = WrapAdd(f.y, f.h);
        g_host.kstsSetSpriteNcImageMap(h, 0, f.x, f.y);
        g_host.kstsSetSpriteNcImageMap(h, 1, right, f.y);
        g_host.kstsSetSpriteNcImageMap(h, 2, f.x, bottom);
        g_host.kstsSetSpriteNcImageMap(h, 3, right, bottom);
        g_host.kstsSetSpriteBlend(h, f.blend);
        match->AttachToWorld(run.sprite);
    }
    const ksHandle h = hostHandle(run.sprite);
    g_host.kstsSetSpriteLevel(h, OwnerLevel(inst.owner, run.behind));

    // The size is the frame's shown size times the run's scale and the instance scale, and for a
    // particle also the parent run's scale.
    float w = static_cast<float>(f.width) * run.scaleX * inst.scale;
    float hgt = static_cast<float>(f.height) * run.scaleY * inst.scale;
    if (parentRun) {
        w *= parentRun->scaleX;
        hgt *= parentRun->scaleY;
    }
    // The corners are relative to the pivot: a width of 40 with pivotX 0.25 gives left -10 and
    // right 30.
    const float left = -w * f.pivotX, right = w + left, top = -hgt * f.pivotY, bottom = hgt + top;

    CMatrix m;
    // Facing 0 mirrors the quad by a half turn about Y. The instance angle comes next, then the
    // parent run's matrix and the run's own matrix.
    if (inst.facing == 0)
        m.RotateY(kPi);
    m.RotateZ(inst.angle);
    if (parentRun)
        mtxMultiply(m, m, parentRun->matrix);
    mtxMultiply(m, m, run.matrix);

    // Offsets in x are mirrored like the spawn point, so an effect keeps its side of a character
    // that turns.
    const int32_t side = inst.facing == 1 ? 1 : -1;
    int64_t ax = inst.x, ay = inst.y;
    // Following definitions add the owner's current point on each draw, so they move with the
    // owner.
    if (inst.def->flags & 1) {
        const CEffectPoint o = OwnerPoint(inst.owner);
        ax = o.x + side * int64_t(inst.x);
        ay = o.y + int64_t(inst.y);
    }
    ax += side * int64_t(run.offsetX);
    ay += run.offsetY;
    if (parentRun) {
        ax += side * int64_t(parentRun->offsetX);
        ay += parentRun->offsetY;
    }

    // ax and ay are summed in 64 bits and only become floats when added to the transformed
    // corners.
    const float corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (int c = 0; c < 4; ++c) {
        CVector3 out;
        mtxTransformPoint(out, {corners[c][0], corners[c][1], 0.0f}, m);
        g_host.kstsSetSpriteNcPos(h, c, static_cast<float>(ax) + out.x, static_cast<float>(ay) + out.y);
    }
    float colour[4];
    // The colour is the product of the frame's, the run's and, for a particle, the parent's. It is
    // set the same on all four corners.
    for (int c = 0; c < 4; ++c)
        colour[c] = f.colour[c] * run.colour[c] * (parentRun ? parentRun->colour[c] : 1.0f);
    for (int c = 0; c < 4; ++c)
        g_host.kstsSetSpriteColorRGBA(h, c, colour[0], colour[1], colour[2], colour[3]);
}

void CEffectManager::Draw()
{
    // Instances are drawn before particles; each particle passes its parent's run so that it takes
    // on the parent's scale, matrix, offset and colour.
    for (int32_t i = 0; i < activeInstances; ++i) {
        EffectInstance& inst = instances[instanceIndex[i]];
        DrawRun(inst.run, inst, nullptr);
    }
    for (int32_t i = 0; i < activeParticles; ++i) {
        EffectRun& run = particles[particleIndex[i]];
        const EffectInstance& inst = instances[run.parent];
        DrawRun(run, inst, &inst.run);
    }
    DrawShadows();
}

void CEffectManager::DrawShadows()
{
    // With no shadow image among the loaded images, no shadows are drawn.
    if (shadowImage < 0 || !match)
        return;
    const CEffectShadow& sh = data.shadow;
    for (int32_t i = 0; i < 4; ++i) {
        const CChara* c = match->GetChara(i);
        if (!c)
            continue;
        CSpriteRef& sprite = shadows[i];
        // Each player's shadow sprite is made once, with its blend, alpha and source rectangle
        // fixed at creation.
        if (!sprite) {
            sprite = sysCreateSprite(images[static_cast<uint32_t>(shadowImage)], 0, 0);
            const ksHandle h = hostHandle(sprite);
            g_host.kstsSetSpriteBlend(h, 1);
            for (int corner = 0; corner < 4; ++corner)
                g_host.kstsSetSpriteColorA(h, corner, sh.alpha);
            g_host.kstsSetSpriteMap(h, sh.x, sh.y, sh.w, sh.h);
            match->AttachToWorld(sprite);
        }
        const ksHandle h = hostHandle(sprite);
        g_host.kstsSetSpriteLevel(h, c->drawLevel);
        int32_t gx = 0, gy = 0, gz = 0, above = 0;
        // The shadow is hidden for an update in which the character reports no ground point.
        if (!c->ShadowPoint(gx, gy, gz, above)) {
            g_host.kstsSetSpriteDraw(h, 0);
            continue;
        }
        // The character's current pose gives the shadow's width and height
        // factors and its offset (the four values kept with each set).
        const CCharaAnimSet* set = c->animSet;
        const float widthFactor = set ? set->value0 : 1.0f, heightFactor = set ? set->value1 : 1.0f;
        const int32_t offsetX = set ? set->value2 : 0, offsetY = set ? set->value3 : 0;
        // The shadow shrinks with height above the ground. With scale 1, falloff 0.01 and above
        // 30, s is 0.7.
        const float s = (1.0f - static_cast<float>(above) * sh.falloff) * sh.scale;
        // Negative factors are clamped to 0, so a character far above the ground gets a zero-size
        // shadow rather than a flipped one.
        const float sx = std::max(s * widthFactor, 0.0f), sy = std::max(s * heightFactor, 0.0f);
        g_host.kstsSetSpriteSize(h, kevra::DRoundToInt(static_cast<float>(sh.w) * sx),
                                 kevra::DRoundToInt(static_cast<float>(sh.h) * sy));
        // On the drawn row of the ground point, offset as the character faces.
        const int64_t x = int64_t(gx) + (c->facing == 1 ? offsetX : -int64_t(offsetX)) -
                          kevra::DRoundToInt(static_cast<float>(sh.pivotX) * sx);
        // The ground point is drawn lifted by gz. The pivot is scaled with the shadow, so a
        // 32-wide image at sx 0.7 is 22 wide (rounded).
        const int64_t y = int64_t(gy) - gz + offsetY - kevra::DRoundToInt(static_cast<float>(sh.pivotY) * sy);
        g_host.kstsSetSpritePos(h, static_cast<int32_t>(x), static_cast<int32_t>(y));
        g_host.kstsSetSpriteDraw(h, 1);
    }
}
