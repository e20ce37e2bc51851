// The rules of the course program editor and the stage-type menu.
#include "game/scenes/edit/editlogic.h"

CStageEdit::CStageEdit(CourseInfo& course, const bool offered[5]) : course_(course)
{
    // Offered types 1-4 in order, then the end entry 0, which is always last.
    for (int32_t type = 1; type <= 4; ++type)
        if (offered[type])
            list_.push_back(type);
    list_.push_back(0);
}

bool CStageEdit::InProgram(int32_t type) const
{
    // Only the first fixed_ entries count; the slot being edited is left out.
    for (int32_t i = 0; i < fixed_ && i < kCourseProgramSize; ++i)
        if (course_.program[i].stageType == type)
            return true;
    return false;
}

// Entry k may take the cursor: its type is not in the program yet, and the
// end entry only once the program has an entry.
bool CStageEdit::Selectable(int32_t k) const
{
    const int32_t type = list_[k];
    // The end entry needs at least one confirmed entry before it can be chosen.
    return type == 0 ? fixed_ > 0 : !InProgram(type);
}

CStageEdit::Result CStageEdit::Step(bool back, bool on, bool front, bool cancel)
{
    const int32_t n = static_cast<int32_t>(list_.size());
    // The program has room for four entries and the end entry.
    const int32_t slot = fixed_ < kCourseProgramSize - 1 ? fixed_ : kCourseProgramSize - 1;
    if (mode_ == 0) {
        if (back) {
            // Moves to the nearest selectable entry before the cursor, or stays put when there is
            // none. The move sound plays either way.
            for (int32_t k = cursor_ - 1; k >= 0; --k)
                if (Selectable(k)) {
                    cursor_ = k;
                    break;
                }
            sounds_.push_back(0);
        }
        if (on) {
            for (int32_t k = cursor_ + 1; k < n; ++k)
                if (Selectable(k)) {
                    cursor_ = k;
                    break;
                }
            sounds_.push_back(0);
        }
        if (front) {
            sounds_.push_back(1);
            // The chosen type is written with a starting event count of 2. Choosing the end entry
            // finishes the program at once.
            course_.program[slot] = {list_[cursor_], 2};
            if (list_[cursor_] == 0)
                return kDone;
            mode_ = 1;
        }
    } else {
        CourseProgramEntry& e = course_.program[slot];
        if (back) {
            // Kept within 1-9.
            e.eventCount = e.eventCount > 1 ? e.eventCount - 1 : 1;
            sounds_.push_back(0);
        }
        if (on) {
            e.eventCount = e.eventCount < 9 ? e.eventCount + 1 : 9;
            sounds_.push_back(0);
        }
        if (front) {
            sounds_.push_back(1);
            ++fixed_;
            mode_ = 0;
            cursor_ = -1;
            // The cursor goes to the first type not yet used, or to the end entry.
            for (int32_t k = 0; k < n && cursor_ < 0; ++k)
                if (list_[k] == 0 || !InProgram(list_[k]))
                    cursor_ = k;
            // The editor finishes when only the end entry is left or the program is full, and
            // writes the end entry after the last confirmed entry. Offering type 1 only gives the
            // list {1, 0}: after type 1 is confirmed, fixed_ is 1 and program[1] becomes {0, 0}.
            if (cursor_ < 0 || list_[cursor_] == 0 || fixed_ >= kCourseProgramSize - 1) {
                cursor_ = cursor_ < 0 ? n - 1 : cursor_;
                course_.program[fixed_ < kCourseProgramSize ? fixed_ : kCourseProgramSize - 1] = {0, 0};
                return kDone;
            }
        }
    }
    // Cancel is tested after the other inputs, so a Front that returns kDone in the same frame
    // wins over it.
    if (cancel) {
        sounds_.push_back(2);
        return kCancelled;
    }
    return kGoOn;
}

int32_t stageTypeStep(int32_t choice, bool upOrRight, bool downOrLeft)
{
    if (upOrRight)
        choice = choice + 1 > 1 ? 0 : choice + 1;
    if (downOrLeft)
        choice = choice - 1 < 0 ? 1 : choice - 1;
    // Both pressed together add 1 and then take 1 away, so the choice stays where it was.
    return choice;
}
