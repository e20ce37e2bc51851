// The stage loader: the stage-type table, reading every area's sizes, start
// points, objects and spawns at set-up, and making one area current with its
// maps and images. Every size and count from a file is checked against the
// file before it sizes anything (stage.h lists the refusals).
#include "game/match/stage.h"

#include <algorithm>
#include <cstdio>

#include "game/frame/assetnames.h"
#include "game/frame/factories.h"
#include "game/frame/prp.h"
#include "game/frame/sysfatal.h"
#include "game/match/match.h"

namespace {

// Columns: id, folder code under "data/stage/" and BGM id; the last row (id 5, empty code) ends
// the table and stands in for every unknown type.
const StageTypeRow kStageTypes[] = {
    {1, "ta", 0}, {2, "sc", 4}, {3, "hg", 5}, {4, "bt", 6}, {5, "", 0},
};

// Bytes of the smallest object record (x, y, type, depth, blend) and spawn
// record (flag, kind).
constexpr int64_t kObjectRecordBytes = 5 * 4;
// prpReadCount uses these smallest sizes to check a count against the bytes left: with 100 bytes
// left, at most 5 objects or 12 spawns pass. Objects that have a line (32 bytes) and fixed spawns
// (16 bytes) take more, and their reads are still checked one by one.
constexpr int64_t kSpawnRecordBytes = 2 * 4;

// Both end through sysFatal; the message texts are the ones stage.h lists.
[[noreturn]] void ShortRead() { sysFatal("ファイルから読み込めません。"); }
[[noreturn]] void CannotOpen(const char* name) { sysFatal("ファイル \"%s\" が開けません。", name); }

// A file name of the stage's folder: "<folder>/<format with n and j>" (the
// folder is "data/stage/" and a short code, so the name always fits).
struct Name {
    // Room for the folder plus the 64-byte leaf.
    char text[kSysPathSize + 64];
    // Example: folder "data/stage/ta", format "img%d_%d", n 2 and j 1 give "data/stage/ta/img2_1";
    // a format with one number ignores j. A failed format leaves an empty leaf or name.
    Name(const char* folder, const char* format, int32_t n, int32_t j = 0)
    {
        char leaf[64];
        if (std::snprintf(leaf, sizeof leaf, format, n, j) < 0)
            leaf[0] = 0;
        if (std::snprintf(text, sizeof text, "%s/%s", folder, leaf) < 0)
            text[0] = 0;
    }
};

// The cells of a map file, int32 each, handed to put(first index, values,
// count) as they are read in blocks of 4096 (16 KB a host call).
template <class Put>
void ReadCells(const CFileRef& file, int64_t cells, Put put)
{
    // The 4096-int block keeps the stack use at 16 KB whatever the map size.
    int32_t block[4096];
    for (int64_t i = 0; i < cells; i += 4096) {
        // Example: 10000 cells are read as blocks of 4096, 4096 and 1808, handed to put with first
        // indices 0, 4096 and 8192.
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(cells - i, 4096));
        prpReadInts(file, block, n);
        put(static_cast<size_t>(i), block, static_cast<size_t>(n));
    }
}

void ReadObject(const CFileRef& file, CStageObject& o)
{
    o.x = prpReadInt(file);
    o.y = prpReadInt(file);
    o.lineType = prpReadInt(file);
    // A type 0 record has only depth after the type; types 1-3 carry four end points instead. That
    // makes the record 5 or 8 ints, blend included.
    if (o.lineType == 0) {
        o.depth = prpReadInt(file);
    } else {
        o.x1 = prpReadInt(file);
        o.y1 = prpReadInt(file);
        o.x2 = prpReadInt(file);
        o.y2 = prpReadInt(file);
        // Single-precision lines from the integer end points; a degenerate
        // line gives an infinite or undefined slope, which the boundary test
        // rounds to the integer-indefinite value.
        const float dx = static_cast<float>(int64_t(o.x2) - o.x1);
        // The differences are taken in 64 bits, so extreme end points cannot overflow before the
        // float conversion.
        const float dy = static_cast<float>(int64_t(o.y2) - o.y1);
        if (o.lineType == 3) {
            // Example, type 3 from (0, 10) to (20, 30): slope 20 / 20 = 1 and intercept 10 - 1 * 0
            // = 10, so y = x + 10.
            o.slope = dy / dx;
            o.intercept = static_cast<float>(o.y1) - o.slope * static_cast<float>(o.x1);
        } else {
            // Types 1 and 2 express x in terms of y instead, which keeps a steep line's slope
            // finite.
            o.slope = dx / dy;
            o.intercept = static_cast<float>(o.x1) - o.slope * static_cast<float>(o.y1);
        }
        o.depth = std::min(o.y1, o.y2);
        // Both ends are swapped together, so the line stays the same while x1 <= x2 holds; slope
        // and intercept describe the line, not the order of its ends, and stay valid.
        if (o.x1 > o.x2) {
            std::swap(o.x1, o.x2);
            std::swap(o.y1, o.y2);
        }
    }
    o.blend = prpReadInt(file);
}

}  // namespace

const StageTypeRow& stageTypeRow(int32_t stageType)
{
    for (const StageTypeRow& row : kStageTypes)
        if (row.id == stageType || row.id == 5)
            return row;
    return kStageTypes[4];
}

CStage::~CStage()
{
    ReleaseAreas();
    owner = nullptr;
    // decor.Release also stops the river sound when one was started.
    decor.Release();
}

void CStage::ReleaseAreas()
{
    areas = nullptr;
    areaCount = 0;
}

const CStageArea* CStage::Current() const
{
    // A negative or too large currentArea, including any value while areaCount is 0, gives null.
    return currentArea >= 0 && static_cast<uint32_t>(currentArea) < areaCount ? &areas[currentArea] : nullptr;
}

CStageArea* CStage::Current()
{
    return currentArea >= 0 && static_cast<uint32_t>(currentArea) < areaCount ? &areas[currentArea] : nullptr;
}

void CStage::Load(int32_t type, int32_t firstArea, CMatch* match)
{
    ReleaseAreas();
    owner = match;
    stageType = type;
    currentArea = 0;
    const StageTypeRow& row = stageTypeRow(type);
    // A type with an empty code uses "data/stage" itself as its folder.
    std::snprintf(folder_, sizeof folder_, row.code[0] ? "data/stage/%s" : "data/stage", row.code);
    bgmId = row.bgmId;

    // The areas end at the first missing map; a stage type without a folder
    // has none.
    uint32_t count = 0;
    if (row.id != 5)
        while (count < INT32_MAX && g_host.ksIsFileExist(Name(folder_, "map%d.dat", static_cast<int32_t>(count)).text))
            ++count;
    // Example: map0.dat to map2.dat present gives count 3; asking for firstArea 3 then fails, and
    // the message names "map3.dat", the first missing file.
    if (count == 0 || firstArea < 0 || static_cast<uint32_t>(firstArea) >= count)
        CannotOpen(Name(folder_, "map%d.dat", static_cast<int32_t>(count)).text);
    areas.Create(count);
    areaCount = count;

    // Every area's size, layers, objects and spawns are read here, but maps and images are loaded
    // only for the area LoadArea makes current.
    for (uint32_t n = 0; n < areaCount; ++n) {
        CStageArea& area = areas[n];
        ReadSize(static_cast<int32_t>(n), area);
        uint32_t layers = 0;
        // The layer count stops at the first missing image, so an area may have none.
        while (layers < INT32_MAX &&
               sysIsImageExist(Name(folder_, "img%d_%d", static_cast<int32_t>(n), static_cast<int32_t>(layers)).text))
            ++layers;
        area.layers.Create(layers);
        area.layerCount = layers;
        ReadProps(static_cast<int32_t>(n), area);
    }
    LoadArea(firstArea);
}

void CStage::ReadSize(int32_t n, CStageArea& area)
{
    CFileRef file = sysCreateFile(Name(folder_, "map%d.dat", n).text, 1);
    const int32_t width = prpReadInt(file);
    const int32_t height = prpReadInt(file);
    // Example: 16384 x 1024 is exactly 2^24 cells and passes; 16384 x 1025, or a width of 0, is
    // refused before anything is sized.
    if (width < 1 || height < 1 || width > kStageMaxSide || height > kStageMaxSide ||
        int64_t(width) * height > kStageMaxCells)
        ShortRead();
    area.width = static_cast<uint32_t>(width);
    area.height = static_cast<uint32_t>(height);
}

void CStage::ReadProps(int32_t n, CStageArea& area)
{
    CFileRef file = sysCreateFile(Name(folder_, "prop%d.dat", n).text, 1);
    // One start point for each of the four players: x, map row, facing.
    for (int j = 0; j < 4; ++j) {
        area.start[j].x = prpReadInt(file);
        area.start[j].y = prpReadInt(file);
        area.startFacing[j] = prpReadInt(file);
    }
    const uint32_t objects = prpReadCount(file, kObjectRecordBytes);
    area.objects.Create(objects);
    area.objectCount = objects;
    for (uint32_t k = 0; k < objects; ++k)
        ReadObject(file, area.objects[k]);

    const uint32_t spawns = prpReadCount(file, kSpawnRecordBytes);
    // Spawns past the sixteenth are still read, so a file that is too short still fails, but they
    // are not stored.
    for (uint32_t i = 0; i < spawns; ++i) {
        CItemSpawn spawn;
        spawn.fixed = prpReadInt(file) != 0;
        // A fixed spawn carries x and y before the kind; a random one has only the flag and the
        // kind.
        if (spawn.fixed) {
            spawn.x = prpReadInt(file);
            spawn.y = prpReadInt(file);
        }
        spawn.kind = prpReadInt(file);
        if (i < kStageMaxSpawns)
            area.spawns[i] = spawn;
    }
    area.spawnCount = std::min<uint32_t>(spawns, kStageMaxSpawns);
}

void CStage::DropMapsAndImages(CStageArea& area)
{
    // Sizes, start points, objects and spawns stay; only the map data, images and sprites go.
    area.cells = nullptr;
    area.heights = nullptr;
    for (uint32_t j = 0; j < area.layerCount; ++j) {
        area.layers[j].sprite = nullptr;
        area.layers[j].image = nullptr;
    }
    for (uint32_t k = 0; k < area.objectCount; ++k) {
        area.objects[k].sprite = nullptr;
        area.objects[k].image = nullptr;
    }
}

void CStage::LoadMaps(int32_t n, CStageArea& area)
{
    const int64_t cells = int64_t(area.width) * area.height;
    // Skipped when the maps are already held, e.g. when LoadArea is called again for the current
    // area.
    if (!area.cells) {
        CFileRef file = sysCreateFile(Name(folder_, "map%d.dat", n).text, 1);
        // 8 header bytes plus 4 per cell: a 100 x 50 map needs at least 20008 bytes.
        if (g_host.ksGetFileSize(hostHandle(file)) < 8 + 4 * cells)
            ShortRead();
        // The file is opened afresh, so the size header is read past; ReadSize already checked it.
        prpReadInt(file);  // width and height again
        prpReadInt(file);
        area.cells.Create(static_cast<size_t>(cells));
        bool open = false;
        uint8_t* codes = area.cells.Get();
        ReadCells(file, cells, [&](size_t first, const int32_t* values, size_t n) {
            // Plain unsigned indices and a local flag keep the loop free of
            // stores that might alias, which the sanitizer builds feel most.
            uint8_t* to = codes + first;
            bool any = false;
            for (size_t j = 0; j < n; ++j) {
                // Only the low 8 bits of each int32 are kept.
                const uint8_t code = static_cast<uint8_t>(values[j]);
                to[j] = code;
                any |= code == 0;
            }
            open = open || any;
        });
        // Kept with the cells, so PlaceRandomItem can refuse an area where no cell has code 0.
        area.hasOpenCell = open;
    }
    if (!area.heights) {
        CFileRef file = sysCreateFile(Name(folder_, "map%d.hgt", n).text, 1);
        // The height file has no header: 4 bytes per cell.
        if (g_host.ksGetFileSize(hostHandle(file)) < 4 * cells)
            ShortRead();
        area.heights.Create(static_cast<size_t>(cells));
        uint16_t* heights = area.heights.Get();
        ReadCells(file, cells, [&](size_t first, const int32_t* values, size_t n) {
            // Only the low 16 bits are kept, so a -1 in the file becomes 0xFFFF, the no-floor
            // value.
            uint16_t* to = heights + first;
            for (size_t j = 0; j < n; ++j)
                to[j] = static_cast<uint16_t>(values[j]);
        });
    }
}

void CStage::LoadImages(int32_t n, CStageArea& area)
{
    int32_t x = 0, y = 0;
    // Example of the tiling, area width 1280 with 512-wide layers: (0, 0), (512, 0), (1024, 0),
    // then x reaches 1536 and the fourth goes to (0, h). The row drops by the height of the row's
    // last tile.
    for (uint32_t j = 0; j < area.layerCount; ++j) {
        CStageLayer& layer = area.layers[j];
        // Images are loaded only when missing, but places and sizes are worked out again on every
        // call.
        if (!layer.image)
            layer.image = sysLoadImage(Name(folder_, "img%d_%d", n, static_cast<int32_t>(j)).text);
        layer.x = x;
        layer.y = y;
        KsSize size = {};
        g_host.kstsGetImageSize(&size, hostHandle(layer.image));
        layer.width = size.width;
        layer.height = size.height;
        x += size.width;
        if (int64_t(x) >= area.width) {
            x = 0;
            y += size.height;
        }
    }
    for (uint32_t k = 0; k < area.objectCount; ++k) {
        CStageObject& o = area.objects[k];
        if (!o.image)
            o.image = sysLoadImage(Name(folder_, "img%d_spr%d", n, static_cast<int32_t>(k)).text);
        // An object sprite is made once, at level 79, with its blend and place from the prop file;
        // it is attached to the world only when there is a match.
        if (!o.sprite) {
            o.sprite = sysCreateSprite(o.image, kStageObjectLevel, 0);
            g_host.kstsSetSpriteBlend(hostHandle(o.sprite), o.blend);
            g_host.kstsSetSpritePos(hostHandle(o.sprite), o.x, o.y);
            if (owner)
                owner->AttachToWorld(o.sprite);
        }
    }
}

void CStage::LoadArea(int32_t n)
{
    if (n < 0 || static_cast<uint32_t>(n) >= areaCount)
        CannotOpen(Name(folder_, "map%d.dat", n < 0 ? 0 : n).text);
    currentArea = n;
    // Resetting the remembered root makes the next Draw place the layers even if the world root
    // has not moved.
    lastRootX = lastRootY = kStageRootUnplaced;
    // Only the new current area keeps maps and images.
    for (uint32_t i = 0; i < areaCount; ++i)
        if (i != static_cast<uint32_t>(n))
            DropMapsAndImages(areas[i]);
    scrollX = 0;
    // Race area 6 opens scrolled up by 480.
    scrollY = stageType == 1 && n == 6 ? -480 : 0;
    // The previous area's decorations go now; decor.Load at the end builds the new area's.
    decor.Release();

    CStageArea& area = areas[n];
    // The maps come before the spawns because PlaceRandomItem reads this area's cells and
    // hasOpenCell.
    LoadMaps(n, area);
    LoadImages(n, area);

    if (owner) {
        owner->items.Reset();
        for (uint32_t i = 0; i < area.spawnCount; ++i) {
            const CItemSpawn& spawn = area.spawns[i];
            if (spawn.fixed)
                owner->items.Create(spawn.x, spawn.y, spawn.kind, false);
            else
                PlaceRandomItem(spawn.kind, 0);
        }
    }
    // This runs after LoadImages so that the object sprites exist; RevealObjectAt shows them again
    // one by one.
    if (stageType == 1 && n == 4)
        HideObjects();
    decor.Load(*this);
}
