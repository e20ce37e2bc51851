// mkmpatables: writes the MPEG decoder's constant tables, as MpaBuildTables
// derives them, to audio/mpeg/mpatables.inc (the initialiser of the decoder's
// static MpaTables), or to standard output. Floats are written in hexadecimal,
// so the data holds exactly the values built here.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <type_traits>

#include "audio/mpeg/mpatablebuild.h"

using namespace kevra;

namespace {

void Value(FILE* out, float v) { std::fprintf(out, "%af", double(v)); }
void Value(FILE* out, int8_t v) { std::fprintf(out, "%d", int(v)); }
void Value(FILE* out, int16_t v) { std::fprintf(out, "%d", int(v)); }

// An array of any rank as nested braces, eight values a line at the last
// rank.
template <class T, size_t N>
void Table(FILE* out, const T (&values)[N], int depth)
{
    std::fprintf(out, "%*s{", depth * 4, "");
    if constexpr (std::is_array_v<T>) {
        std::fprintf(out, "\n");
        for (size_t i = 0; i < N; ++i) {
            Table(out, values[i], depth + 1);
            std::fprintf(out, ",\n");
        }
        std::fprintf(out, "%*s}", depth * 4, "");
    } else {
        for (size_t i = 0; i < N; ++i) {
            if (i % 8 == 0 && N > 8)
                std::fprintf(out, "\n%*s", depth * 4 + 4, "");
            Value(out, values[i]);
            if (i + 1 < N)
                std::fprintf(out, (i + 1) % 8 == 0 && N > 8 ? "," : ", ");
        }
        if (N > 8)
            std::fprintf(out, "\n%*s", depth * 4, "");
        std::fprintf(out, "}");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
    if (!out) {
        std::fprintf(stderr, "mkmpatables: cannot write %s\n", argv[1]);
        return 1;
    }
    auto tables = std::make_unique<MpaTables>();
    MpaBuildTables(tables.get());
    std::fprintf(out, "// Written by tools/mpatables/mkmpatables from audio/mpeg/mpatablebuild.cpp:\n"
                      "// the members of MpaTables in their order. Do not edit.\n");
#define KS_MPA_TABLE(member)                                   \
    std::fprintf(out, "// " #member "\n");                     \
    Table(out, tables->member, 0);                             \
    std::fprintf(out, ",\n");
    KS_MPA_TABLE(layer1Factor)
    KS_MPA_TABLE(layer2Factor)
    KS_MPA_TABLE(scale)
    KS_MPA_TABLE(group3)
    KS_MPA_TABLE(group5)
    KS_MPA_TABLE(group9)
    KS_MPA_TABLE(pow43)
    KS_MPA_TABLE(gain)
    KS_MPA_TABLE(scaleMultiplier)
    KS_MPA_TABLE(subblockGain)
    KS_MPA_TABLE(isRatio1)
    KS_MPA_TABLE(isRatio2)
    KS_MPA_TABLE(antialiasCs)
    KS_MPA_TABLE(antialiasCa)
    KS_MPA_TABLE(imdctMatrix)
    KS_MPA_TABLE(imdctWindow)
    KS_MPA_TABLE(shortCos)
    KS_MPA_TABLE(shortWindow)
    KS_MPA_TABLE(dctCoefficient)
    KS_MPA_TABLE(window)
    KS_MPA_TABLE(windowEdge)
    KS_MPA_TABLE(windowD)
#undef KS_MPA_TABLE
    if (out != stdout && std::fclose(out) != 0) {
        std::fprintf(stderr, "mkmpatables: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
