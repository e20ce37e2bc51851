// The course flow: the steps before the course proper, the event loop with
// its bookkeeping, and the closing screens.
#include "game/scenes/course/course.h"

#include <algorithm>

#include "game/frame/ui/uikit.h"
#include "game/match/charadata.h"
#include "game/match/netseam.h"
#include "game/scenes/menu/menuresources.h"

kevra::DSeam<CCourseScreens> g_courseScreens;

namespace {

// The net check between screens: in a net course, a broken or missing
// session ends the course.
bool NetDown(bool net) { return net && netSeamSessionDown(); }

// The menu resources go on every way out of the course.
struct MenuRelease {
    // Held as a local, so menuReleaseAll runs on every return path, early ones included.
    ~MenuRelease() { menuReleaseAll(); }
};

// Without a character screen: player p's members are characters p x size +
// m + 1, counted round the eight.
void DefaultCharas(CourseInfo& c)
{
    c.MakeTeams();
    for (int32_t p = 0; p < kCoursePlayers; ++p)
        for (size_t m = 0; m < c.team[p].size(); ++m)
            c.team[p][m].charaId = static_cast<int32_t>((p * c.team[p].size() + m) % kCharaCount) + 1;
}

// A record the flow can play: every player of a known type, every team
// holding a member.
void Complete(CourseInfo& c)
{
    for (int32_t p = 0; p < kCoursePlayers; ++p) {
        // Any type outside 1-3 becomes 3. An empty team gets one default member, so current[p] =
        // &team[p][0] later always has a member to point at.
        if (c.playerType[p] < 1 || c.playerType[p] > 3)
            c.playerType[p] = 3;
        if (c.team[p].empty())
            c.team[p].assign(1, TeamMember());
    }
}

}  // namespace

float courseRecoveryFactor(int32_t teamSize)
{
    static const float kFactor[4] = {1.75f, 1.5f, 1.25f, 1.0f};
    // Team size 2 gives 1.5. Sizes 0, 5 or negative fall back to 1.0.
    return teamSize >= 1 && teamSize <= 4 ? kFactor[teamSize - 1] : 1.0f;
}

float courseRecover(float hp, float hpMax, float amount, float ratio, int32_t teamSize)
{
    const float f = courseRecoveryFactor(teamSize);
    const float byAmount = amount * f;
    const float byRatio = ratio * f * (hpMax - hp);
    // Example: hp 40, hpMax 100, amount 10, ratio 0.1, team size 1 (f 1.75). byAmount is 17.5 and
    // byRatio is 0.1 x 1.75 x 60 = 10.5. The larger wins, giving 57.5, and the result never goes
    // above hpMax.
    return std::min(hpMax, hp + std::max(byAmount, byRatio));
}

int32_t coursePlacePoints(int32_t place)
{
    switch (place) {
    case 0:
        return 20;
    case 1:
        return 10;
    case 2:
        return 5;
    default:
        return 0;
    }
}

void courseSetCpu(CourseInfo& c, const int32_t charaId[4], const CourseProgramEntry* program, int32_t entries)
{
    c.teamSize = 1;
    c.MakeTeams();
    for (int32_t p = 0; p < kCoursePlayers; ++p) {
        c.playerType[p] = 3;
        c.team[p][0].charaId = charaId[p];
    }
    // At most kCourseProgramSize - 1 entries are copied. The last slot and every slot past entries
    // get a default entry.
    for (int32_t j = 0; j < kCourseProgramSize; ++j)
        c.program[j] = j < entries && j < kCourseProgramSize - 1 ? program[j] : CourseProgramEntry();
}

void courseRun(int32_t netMode) { courseRunWith(netMode, g_courseScreens.Get(), courseRunEvent); }

void courseRunWith(int32_t netMode, const CCourseScreens& s, CourseEventRunner run)
{
    // The global flag is set first, so the scene helpers see the net mode from the first screen
    // on.
    courseNetMode = netMode != 0;
    const bool net = courseNetMode;
    MenuRelease release;
    CourseInfo course;
    int32_t step = 0;
    for (;;) {
        // Before every step, a down session ends the course and the sync barrier runs.
        if (net) {
            if (netSeamSessionDown())
                return;
            netSeamSyncStart();
        }
        switch (step) {
        case 0:
            if (net) {
                // In a net course every player is type 2 and the player screen is skipped.
                for (int32_t& type : course.playerType)
                    type = 2;
            } else if (s.player && !s.player(course)) {
                return;
            }
            step = 1;
            break;
        case 1:
            // False from the team-size screen goes back to step 0. With no screen the flow goes
            // straight on.
            step = !s.teamSize || s.teamSize(course) ? 2 : 0;
            break;
        case 2:
            if (s.chara)
                s.chara(course);
            else
                DefaultCharas(course);
            step = 3;
            break;
        default:
            // The default program is set just before play, after the characters are chosen.
            course.SetDefaultProgram();
            coursePlay(course, net, s, run);
            return;
        }
    }
}

void coursePlay(CourseInfo& c, bool net, const CCourseScreens& s, CourseEventRunner run)
{
    // A second guard for callers that enter coursePlay directly, as after courseSetCpu.
    MenuRelease release;
    Complete(c);
    for (int32_t p = 0; p < kCoursePlayers; ++p) {
        for (TeamMember& m : c.team[p]) {
            // Every member starts at full HP, with item kind 8 and no points.
            m.hp = m.hpMax = charaMaxHp(m.charaId);
            m.item = 8;
            m.points = m.matchPoints = 0;
        }
        c.points[p] = 0;
    }
    // Shows a screen when there is one; false when the course must be left.
    auto show = [&c, net](auto screen, auto... arguments) {
        if (screen)
            screen(c, arguments...);
        return !NetDown(net);
    };
    if (!show(s.progList))
        return;

    // The program ends past the table or at the first entry with stage type 0.
    auto endsAt = [&c](int32_t j) { return j >= kCourseProgramSize || c.program[j].stageType == 0; };
    // j is the program entry and d the event index within it.
    int32_t j = 0, d = 0;
    for (;;) {
        // Moves past entries whose events are done. An entry with eventCount 0 or less is skipped
        // without playing.
        while (!endsAt(j) && d >= c.program[j].eventCount) {
            ++j;
            d = 0;
        }
        if (endsAt(j))
            break;
        const int32_t type = c.program[j].stageType;
        // eventsLeft includes this event: with eventCount 3 and d 0 it is 3.
        if (!show(s.playChara, type, c.program[j].eventCount - d, d))
            return;
        // A player the play-character screen left without a member plays their first member.
        for (int32_t p = 0; p < kCoursePlayers; ++p)
            if (!c.current[p])
                c.current[p] = &c.team[p][0];
        if (!show(s.showStart, type, d))
            return;

        CourseEvent e;
        e.stageType = type;
        e.netMode = net;
        for (int32_t p = 0; p < kCoursePlayers; ++p) {
            e.playerType[p] = c.playerType[p];
            e.charaId[p] = c.current[p]->charaId;
            e.hp[p] = c.current[p]->hp;
            e.item[p] = c.current[p]->item;
        }
        // The event is built from each player's current member and read back into that same member
        // below.
        run(e);
        if (NetDown(net))
            return;
        // The cursor is shown again once the match is over.
        uiShowCursor(true);

        int32_t places[kCoursePlayers];
        for (int32_t p = 0; p < kCoursePlayers; ++p) {
            TeamMember& m = *c.current[p];
            c.points[p] += e.score[p];
            m.points += e.score[p];
            m.matchPoints += e.score[p];
            m.hp = e.hpAfter[p];
            m.item = e.itemAfter[p];
            places[p] = e.rank[p];
        }
        // Every member of every team recovers, not only those who played the event.
        for (int32_t p = 0; p < kCoursePlayers; ++p)
            for (TeamMember& m : c.team[p])
                m.hp = courseRecover(m.hp, m.hpMax, charaRecoverAmount(m.charaId), charaRecoverRatio(m.charaId),
                                     c.teamSize);
        // The ranking screen sees the points before the place points are added.
        if (!show(s.rank, static_cast<const int32_t*>(places)))
            return;
        for (int32_t p = 0; p < kCoursePlayers; ++p) {
            // Place points go to the course and the member, never to matchPoints.
            const int32_t points = coursePlacePoints(places[p]);
            c.points[p] += points;
            c.current[p]->points += points;
        }

        ++d;
        // Only between entries, and only when a further entry follows, do guideCourse and elapse 0
        // run. The && skips elapse when the session is down after guideCourse.
        if (d >= c.program[j].eventCount && !endsAt(j + 1) && !(show(s.guideCourse) && show(s.elapse, 0)))
            return;
    }

    // The closing screens.
    show(s.guideTotal) && show(s.elapse, 1) && show(s.award) && show(s.guideFinal) && show(s.elapse, 2) &&
        show(s.guideWinner);
}
