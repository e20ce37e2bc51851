// Writes the seeds of fuzz_uitext into the folder named by its argument (the
// input: the log's columns and rows, then the text): Shift-JIS chat lines
// with half-width katakana, line breaks of both kinds, tabs, a text that ends
// in a lead byte, a word longer than the log is wide, a zero-column log and
// a long line of double-byte characters.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/seed_writer.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_uitext_seeds FOLDER\n");
        return 2;
    }
    const std::string kana = "\x83\x65\x83\x58\x83\x67";  // three full-width katakana
    std::string wide;
    for (int i = 0; i < 60; ++i)
        wide += "\x82\xa0";
    const std::vector<std::pair<std::string, std::string>> seeds = {
        {"chat", std::string("\x50\x08") + "alice: " + kana + " \xb1\xb2\xb3 hello\r\nbob: ok\n"},
        {"lead_end", std::string("\x10\x04") + "line " + kana + "\x83"},
        {"long_word", std::string("\x08\x03") + "abcdefghijklmnopqrstuvwxyz0123456789\tx\n\n\nend"},
        {"no_columns", std::string("\x00\x00", 2) + kana + "\n" + kana},
        {"wide_line", std::string("\x3f\x0f") + wide + "\r" + wide},
    };
    for (const auto& s : seeds)
        if (!fuzzseed::WriteSeedOrSay("fuzz_uitext_seeds", std::string(argv[1]) + "/" + s.first,
                                      std::vector<uint8_t>(s.second.begin(), s.second.end())))
            return 1;
    std::printf("%zu seeds\n", seeds.size());
    return 0;
}
