// Recording the message boxes of an in-process test (KESTRUNE_TEST_UI) and
// scripting their answers (a new list starts at its first answer).
#ifndef KS_TESTS_ENGINE_UI_RECORD_H
#define KS_TESTS_ENGINE_UI_RECORD_H

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace enginetest {

inline std::string RecordPath()
{
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + "ks_engine_boxes_" + std::to_string(GetCurrentProcessId()) + ".txt";
}

inline std::vector<std::string> RecordedBoxes()
{
    std::vector<std::string> lines;
    std::ifstream in(RecordPath(), std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Starts recording (once per process) and sets the answers of the next boxes.
inline void ScriptAnswers(const std::vector<std::string>& answers)
{
    _putenv_s("KESTRUNE_TEST_UI", RecordPath().c_str());
    std::string list;
    for (size_t i = 0; i < answers.size(); ++i)
        list += (i ? "," : "") + answers[i];
    _putenv_s("KESTRUNE_TEST_UI_ANSWERS", list.empty() ? "," : list.c_str());
}

// The caption and text fields of a recorded line.
inline std::string BoxText(const std::string& line)
{
    size_t a = line.find('\t');
    size_t b = line.find('\t', a + 1);
    size_t c = line.find('\t', b + 1);
    size_t d = line.find('\t', c + 1);
    if (d == std::string::npos)
        return line;
    return line.substr(b + 1, d - b - 1);  // "caption<TAB>text"
}

}  // namespace enginetest

#endif
