// What the match tests share: a fake host holding the generated game data set
// (or one of its broken variants), the debug log captured, and a check that
// a call ends in the game's fatal error with a given message.
#ifndef KS_TESTS_GAME_MATCH_MATCH_SUPPORT_H
#define KS_TESTS_GAME_MATCH_MATCH_SUPPORT_H

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/ddebuglog.h"
#include "base/dfile.h"
#include "game/frame/sysfatal.h"
#include "game/testhost/fakehost.h"
#include "tools/mkgamedata/gamedata.h"

// The whole set, built once per program (no archive: the files go to the
// fake host one by one).
inline const mkgd::GameSet& WholeSet()
{
    static const mkgd::GameSet set = [] {
        mkgd::GameSet s;
        std::string error;
        EXPECT_TRUE(mkgd::MakeGameSet("", false, s, &error)) << error;
        return s;
    }();
    return set;
}

// The whole set with the named variant applied ("" for none).
inline mkgd::GameSet VariantSet(const std::string& variant)
{
    mkgd::GameSet set = WholeSet();
    std::string error;
    EXPECT_TRUE(variant.empty() || mkgd::FinishGameSet(variant, false, set, &error)) << error;
    return set;
}

// Puts the files of the set whose names start with the prefix into the host.
inline void AddSet(FakeHost& host, const mkgd::GameSet& set, const std::string& prefix = "")
{
    for (const auto& f : set.Files())
        if (f.first != "data.pkv" && f.first.compare(0, prefix.size(), prefix) == 0)
            host.AddFile(f.first, f.second);
}

class MatchTest : public ::testing::Test {
protected:
    MatchTest()
    {
        logPath_ = host.ScratchFolder() + "debug.log";
        kevra::DFile file;
        if (file.Open(logPath_.c_str(), kevra::DFILE_READ | kevra::DFILE_WRITE | kevra::DFILE_CREATE | kevra::DFILE_NEW))
            kevra::g_debugLog.SetFile(file);
    }
    // Every test ends with no bad handle used and, its objects gone, no host
    // object left alive.
    ~MatchTest() override
    {
        kevra::g_debugLog.Close();
        EXPECT_TRUE(host.Errors().empty()) << host.Errors().front();
        for (int k = 0; k < static_cast<int>(FakeHost::Kind::Count); ++k)
            EXPECT_EQ(host.Live(static_cast<FakeHost::Kind>(k)), 0) << "kind " << k;
    }

    // Puts the set (the named variant of it, "" for the whole) into the host.
    void UseSet(const std::string& variant = "") { AddSet(host, variant.empty() ? WholeSet() : VariantSet(variant)); }

    // Only the files whose names start with the prefix.
    void UseFiles(const std::string& prefix) { AddSet(host, WholeSet(), prefix); }

    std::string Log() const
    {
        std::ifstream in(logPath_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // The text of the last message box ("" when none).
    std::string LastMessage() const { return host.Messages().empty() ? "" : host.Messages().back().text; }

    FakeHost host;

private:
    std::string logPath_;
};

// Runs the statement, which must end in the game's fatal error with the message.
#define EXPECT_FATAL(statement, message)                                  \
    do {                                                                  \
        EXPECT_THROW(statement, CExceptGame);                             \
        EXPECT_EQ(LastMessage(), std::string(message));                   \
    } while (0)

#endif
