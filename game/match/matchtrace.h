// The match's trace: one CSV row per frame of what the simulation decided
// (branch, area, scroll, the random context, and per player its controller's
// type and flags, state, rank, score and a CPU's generator index), and the
// FNV-1a hash (64 bits) over the rows. The match test bed prints it and the
// engine's course test writes its hash, so one match run both ways can be
// compared frame for frame.
//
// Columns: frame,branch,area,scrollX,scrollY,rand, then per player i:
// p<i>type,p<i>word,p<i>state,p<i>rank,p<i>score,p<i>mt, then per character
// i: c<i>x,c<i>y,c<i>z,c<i>facing,c<i>state,c<i>frame,c<i>hp,c<i>held,
// c<i>vx,c<i>vz,c<i>attack,c<i>water (branch: normal, flash or freeze; word:
// the controller's flags as an input word in hex; rand: the state of the
// game's random context; mt: a CPU controller's generator index, -1 for the
// others; hp: the float's bits in hex; empty fields for a missing character).
#ifndef KS_GAME_MATCH_MATCHTRACE_H
#define KS_GAME_MATCH_MATCHTRACE_H

#include <cstdint>
#include <string>

class CMatch;

constexpr uint64_t kMatchTraceHashStart = 0xCBF29CE484222325ull;

std::string matchTraceHeader();
// The row of the frame just run (with its line feed).
std::string matchTraceRow(int32_t frame, const CMatch& match);
// The hash so far with the row added.
uint64_t matchTraceHash(uint64_t hash, const std::string& row);

#endif
