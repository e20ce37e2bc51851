// Scripted controller input for the match test bed: per frame and player, a
// 32-bit input word in the layout of game/match/inputword.h.
//
// One line per rule, "#" starts a comment:
//     FRAMES PLAYER TOKEN...
//   FRAMES  a frame number or a range "A-B" (both included)
//   PLAYER  P0 to P3
//   TOKEN   U D L R (directions held), F B J S (Front, Back, Jump, Special
//           held); a "+" after one of them also presses it (U+, J+);
//           DL, DR (dash left, dash right pressed); or a word as a number
//           (0x00004C01).
//     0-59   P0 R
//     60     P0 J+
//     61-75  P0 J R
// Rules that cover the same frame and player are ORed.
#ifndef KS_TOOLS_MATCH_RUN_INPUTSCRIPT_H
#define KS_TOOLS_MATCH_RUN_INPUTSCRIPT_H

#include <cstdint>
#include <string>
#include <vector>

class CInputScript {
public:
    // Parses the text; false with a message naming the line on a bad rule.
    bool Parse(const std::string& text, std::string* error);
    // Reads the file and parses it; false with a message when the file
    // cannot be read or a rule is bad.
    bool Load(const std::string& path, std::string* error);
    // The word of the player on the frame (0 when no rule covers it).
    uint32_t Word(int32_t frame, int32_t player) const;
    // The last frame any rule covers (-1 for none).
    int32_t LastFrame() const { return last_; }

private:
    struct Rule {
        int32_t first, last, player;
        uint32_t word;
    };
    std::vector<Rule> rules_;
    int32_t last_ = -1;
};

#endif
