// Per-area stage steps that the loader calls: random item placement.
#include "game/match/stage.h"

int32_t CStage::PlaceRandomItem(int32_t kind, int32_t flag)
{
    // No random placement yet: the spawn is skipped.
    return -1;
}
