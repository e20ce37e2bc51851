// The match fuzzers' host: the few host functions the stage loader, the
// character data reader, the battle overlay and the effect system call, over
// files held in memory; images are 128 x 64 tokens, sprites tokens. The
// other slots of the host table stay null, so a call nobody expected crashes
// the fuzzer loudly.
#ifndef KS_TESTS_GAME_MATCH_FUZZ_STAGE_HOST_H
#define KS_TESTS_GAME_MATCH_FUZZ_STAGE_HOST_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Installs the functions into g_host (once) and makes `files` the file set.
void fuzzHostInstall(std::map<std::string, std::vector<uint8_t>>* files);
// Handles made and not yet destroyed.
int fuzzHostLive();

#endif
