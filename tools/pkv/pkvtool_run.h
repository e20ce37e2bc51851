// The commands of pkvtool, callable from a program or a test.
//   pack <folder> <archive>     every file below the folder, "/" names; the
//                               archive is written to a temporary file beside
//                               it, read back through the engine's reader, and
//                               only then renamed over the target, so a failed
//                               pack leaves an old archive as it was
//   list <archive>              entry sizes and names
//   verify <archive> <folder>   every file of the folder is in the archive
//                               with the same bytes, and nothing else is
// Refused: names longer than 260 bytes, two names that differ only in ASCII
// case (the reader treats them as one), archives beyond 2 GiB.
#ifndef KS_TOOLS_PKV_PKVTOOL_RUN_H
#define KS_TOOLS_PKV_PKVTOOL_RUN_H

#include <cstdio>

namespace kspkv {

// Runs one command (argv[1..]) with its report on out and its errors on err;
// returns the exit code: 0 success, 1 failure, 2 usage.
int PkvtoolRun(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace kspkv

#endif
