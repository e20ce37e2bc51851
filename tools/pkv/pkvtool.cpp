// pkvtool: packs a folder into a PKV archive and checks archives (the
// commands are described in tools/pkv/pkvtool_run.h).
#include <cstdio>

#include "tools/pkv/pkvtool_run.h"

int main(int argc, char** argv) { return kspkv::PkvtoolRun(argc, argv, stdout, stderr); }
