// The rules of the guide screens.
#include "game/scenes/guide/guidelogic.h"

#include <cstdio>

int32_t guideWinner(const CourseInfo& course)
{
    int32_t best = 0;
    // A strict comparison keeps the lower player number on a tie.
    for (int32_t p = 1; p < kCoursePlayers; ++p)
        if (course.points[p] > course.points[best])
            best = p;
    return best;
}

void elapseOrder(const CourseInfo& course, int32_t order[4])
{
    bool picked[kCoursePlayers] = {};
    // Repeated selection of the highest unpicked player. For example, points {10, 30, 30, 5} give
    // the order {1, 2, 0, 3}.
    for (int32_t r = 0; r < kCoursePlayers; ++r) {
        int32_t best = -1;
        for (int32_t p = 0; p < kCoursePlayers; ++p)
            if (!picked[p] && (best < 0 || course.points[p] > course.points[best]))
                best = p;
        picked[best] = true;
        order[r] = best;
    }
}

// For example, 12345 shows as 9999 and -20000 as -9999.
int32_t elapseClamp(int32_t points) { return points < -9999 ? -9999 : points > 9999 ? 9999 : points; }

std::string elapseRowText(int32_t row, int32_t player, int32_t points)
{
    char text[64];
    std::snprintf(text, sizeof text, "%2d位 %dPlayer %4d点", static_cast<int>(row + 1), static_cast<int>(player + 1),
                  static_cast<int>(elapseClamp(points)));
    return text;
}

int32_t progListCount(const CourseInfo& course)
{
    int32_t n = 0;
    // Stops at the first entry of stage type 0 or at kCourseProgramSize.
    while (n < kCourseProgramSize && course.program[n].stageType != 0)
        ++n;
    return n;
}

namespace {

// The first member with the most points, leaving out up to two members.
AwardWinner Highest(const CourseInfo& course, const AwardWinner& skip)
{
    // skip names one member; an AwardWinner() with -1 skips none.
    AwardWinner best;
    int32_t bestPoints = 0;
    for (int32_t p = 0; p < kCoursePlayers; ++p)
        for (int32_t m = 0; m < static_cast<int32_t>(course.team[p].size()); ++m) {
            if (p == skip.player && m == skip.member)
                continue;
            const int32_t v = course.team[p][m].points;
            // The first member counted always wins until beaten, so negative points can still take
            // the award; bestPoints' start value is never compared.
            if (!best.Given() || v > bestPoints) {
                best = {p, m};
                bestPoints = v;
            }
        }
    return best;
}

bool Same(const AwardWinner& w, int32_t p, int32_t m) { return w.player == p && w.member == m; }

}  // namespace

Awards awardPick(const CourseInfo& course)
{
    Awards out;
    out.a = Highest(course, AwardWinner());
    out.b = Highest(course, out.a);
    int32_t lowest = 0;
    for (int32_t p = 0; p < kCoursePlayers; ++p)
        for (int32_t m = 0; m < static_cast<int32_t>(course.team[p].size()); ++m) {
            const int32_t v = course.team[p][m].matchPoints;
            // A and B are left out, and so is any member with negative matchPoints. When no member
            // qualifies, C stays given to nobody.
            if (Same(out.a, p, m) || Same(out.b, p, m) || v < 0)
                continue;
            if (!out.c.Given() || v < lowest) {
                out.c = {p, m};
                lowest = v;
            }
        }
    return out;
}

void awardApply(CourseInfo& course, const Awards& awards)
{
    const struct {
        const AwardWinner& who;
        int32_t gain;
    } gains[] = {{awards.a, 200}, {awards.b, 150}, {awards.c, -150}};
    for (const auto& g : gains) {
        if (!g.who.Given())
            continue;
        course.team[g.who.player][g.who.member].points += g.gain;
        course.points[g.who.player] += g.gain;
    }
}

CellRect awardNameCell(int32_t charaId)
{
    static constexpr CellRect kCells[9] = {{238, 62, 41, 21}, {0, 0, 96, 25},    {128, 0, 92, 25},
                                           {252, 0, 116, 25}, {0, 31, 72, 24},   {98, 31, 73, 24},
                                           {203, 31, 91, 24}, {0, 62, 122, 21},  {149, 62, 71, 21}};
    // An id outside 0-8 falls back to cell 0.
    return kCells[charaId >= 0 && charaId <= 8 ? charaId : 0];
}

CellRect awardPlayerCell(int32_t player)
{
    static constexpr CellRect kCells[4] = {{0, 0, 85, 22}, {113, 0, 85, 22}, {0, 30, 85, 22}, {113, 30, 85, 22}};
    // A player outside 0-3 falls back to cell 0.
    return kCells[player >= 0 && player <= 3 ? player : 0];
}

CAwardReveal::Event CAwardReveal::Step(bool front)
{
    // Phases 0 and 10 have no timer and move on only with Front: 0 to 1, and 10 to 11, which then
    // returns kNone forever.
    if (phase_ == 0 || phase_ == 10) {
        if (!front)
            return kNone;
        phase_ = phase_ == 0 ? 1 : 11;
        timer_ = 0;
        return phase_ == 1 ? kStarted : kEnded;
    }
    // timer_ runs 0-58 over 59 calls that return kNone, and the 60th call shows the part.
    if (phase_ > 10 || timer_++ < 59)
        return kNone;
    timer_ = 0;
    shown_ = phase_;
    // A name phase of an award given to nobody skips its player line.
    const AwardWinner* who = phase_ == 2 ? &awards_.a : phase_ == 5 ? &awards_.b : phase_ == 8 ? &awards_.c : nullptr;
    // For example, if award b went to nobody, phase 5 shows its name and jumps to 7, skipping the
    // player line.
    phase_ += (who && !who->Given()) ? 2 : 1;
    return kShown;
}
