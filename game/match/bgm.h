// Background music: one global stream at a time, chosen by number from the
// list "data/bgm/list.txt" (sections "@bgm0", "@bgm1", ... consecutive from 0,
// each with key "name"). Piece n plays "data/bgm/<name>0" (the intro, once)
// then "data/bgm/<name>1" (the loop part, looped on request), each resolved
// as a stream and skipped when missing.
//
// A piece name is a base name of at most 260 characters: a name holding "/",
// "\", ":" or ".." is refused like a missing one, so the list can never name
// a file outside "data/bgm/". Fatal errors of bgmInit: no "@bgm0"
// ("[bgmInit] BGM定義がありません"), a piece without a name or with a refused
// one ("BGM(%d)の名前が指定されていない").
#ifndef KS_GAME_MATCH_BGM_H
#define KS_GAME_MATCH_BGM_H

#include <cstdint>

// Reads the list (at start-up); a missing list file is fatal.
void bgmInit();
// Stops the music and frees the list.
void bgmExit();
// Plays piece n (the old stream is stopped first); a number outside the list
// plays nothing and is logged. Loop repeats the loop part for ever.
void bgmPlay(int32_t n, bool loop);
// Stops and releases the current stream.
void bgmStop();
// The current piece, -1 for none.
int32_t bgmGetCurrent();
// The number of pieces in the list, and the name of piece n ("" outside).
int32_t bgmCount();
const char* bgmName(int32_t n);

#endif
