// What the frame's tests share: a fake host, and the debug log captured into a
// file of the host's scratch folder.
#ifndef KS_TESTS_GAME_FRAME_FRAME_SUPPORT_H
#define KS_TESTS_GAME_FRAME_FRAME_SUPPORT_H

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "base/ddebuglog.h"
#include "base/dfile.h"
#include "game/frame/skin.h"
#include "game/testhost/fakehost.h"

class FrameTest : public ::testing::Test {
protected:
    FrameTest()
    {
        g_skin = CUiSkin();
        logPath_ = host.ScratchFolder() + "debug.log";
        kevra::DFile file;
        if (file.Open(logPath_.c_str(), kevra::DFILE_READ | kevra::DFILE_WRITE | kevra::DFILE_CREATE | kevra::DFILE_NEW))
            kevra::g_debugLog.SetFile(file);
    }
    ~FrameTest() override
    {
        kevra::g_debugLog.Close();
        EXPECT_TRUE(host.Errors().empty()) << host.Errors().front();
    }

    // What the game wrote to the debug log so far.
    std::string Log() const
    {
        std::ifstream in(logPath_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    FakeHost host;

private:
    std::string logPath_;
};

#endif
