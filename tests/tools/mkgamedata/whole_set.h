// The whole generated set with its archive, built once per test program.
#ifndef KS_TESTS_TOOLS_MKGAMEDATA_WHOLE_SET_H
#define KS_TESTS_TOOLS_MKGAMEDATA_WHOLE_SET_H

#include <gtest/gtest.h>

#include <string>

#include "tools/mkgamedata/gamedata.h"

namespace gdtest {

inline const mkgd::GameSet& Whole() {
    static const mkgd::GameSet set = [] {
        mkgd::GameSet s;
        std::string error;
        EXPECT_TRUE(mkgd::MakeGameSet("", true, s, &error)) << error;
        return s;
    }();
    return set;
}

}  // namespace gdtest

#endif
