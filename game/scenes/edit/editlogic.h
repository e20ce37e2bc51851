// The rules of the course program editor and the stage-type menu, apart from
// their drawing. The editor offers the stage types the offer table enables
// (stage type 1 only: the list is {1, 0}, 0 being the end of the program);
// mode 0 chooses a stage type, mode 1 its event count (1-9, starting at 2).
#ifndef KS_GAME_SCENES_EDIT_EDITLOGIC_H
#define KS_GAME_SCENES_EDIT_EDITLOGIC_H

#include <cstdint>
#include <vector>

#include "game/match/courseinfo.h"

class CStageEdit {
public:
    enum Result { kGoOn, kDone, kCancelled };
    // offered: five flags by stage type 0-4 (type 0 is always the end entry).
    CStageEdit(CourseInfo& course, const bool offered[5]);

    // One frame from the "any player" flags: back/on are left-or-up and
    // right-or-down; Sounds() gets the effects (0 move, 1 confirm, 2 cancel).
    Result Step(bool back, bool on, bool front, bool cancel);

    int32_t Mode() const { return mode_; }
    int32_t Fixed() const { return fixed_; }
    // The stage type under the cursor, and the count being chosen (mode 1).
    int32_t CursorType() const { return list_[cursor_]; }
    int32_t Count() const { return course_.program[fixed_ < kCourseProgramSize ? fixed_ : 0].eventCount; }
    std::vector<int32_t>& Sounds() { return sounds_; }

private:
    bool InProgram(int32_t type) const;
    bool Selectable(int32_t k) const;

    CourseInfo& course_;
    std::vector<int32_t> list_;
    int32_t fixed_ = 0;
    int32_t cursor_ = 0;
    int32_t mode_ = 0;
    std::vector<int32_t> sounds_;
};

// The stage-type menu's choice after one frame: up or right +1, down or left
// -1, both wrapping in 0-1.
int32_t stageTypeStep(int32_t choice, bool upOrRight, bool downOrLeft);

#endif
