// Stage decorations: the stage-specific pictures, drift groups, bands and
// sounds of some areas (race areas 7, 8 and 10, the battle arena). The stage
// releases them whenever an area is made current and asks them to load for
// the new area; they stay empty until the decorations are built.
#ifndef KS_GAME_MATCH_STAGEDECOR_H
#define KS_GAME_MATCH_STAGEDECOR_H

#include <cstdint>

class CStage;

class CStageDecor {
public:
    // Releases every decoration (area-7, area-8, area-10 and battle ones, in
    // that order).
    void Release() {}
    // Loads the decorations of the stage's current area, if it has any.
    void Load(CStage& stage) {}
};

#endif
