// DMessageBox: the program's message boxes, and their recording test seam.
#include "base/dmsgbox.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/dstr.h"

namespace kevra {

namespace {

// Appends text to out with the escapes described in the header.
void AppendEscaped(std::string& out, const char* text) {
    if (!text)
        return;
    for (const char* p = text; *p;) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (DStrCharBytes(p) == 2) {
            out.append(p, 2);
            p += 2;
            continue;
        }
        ++p;
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default:
            if (c < 0x20) {
                char hex[8];
                std::snprintf(hex, sizeof(hex), "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

// The buttons of a message box type, in the order MB_DEFBUTTONn counts them.
int Buttons(UINT type, int* ids) {
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: ids[0] = IDOK; ids[1] = IDCANCEL; return 2;
    case MB_ABORTRETRYIGNORE: ids[0] = IDABORT; ids[1] = IDRETRY; ids[2] = IDIGNORE; return 3;
    case MB_YESNOCANCEL: ids[0] = IDYES; ids[1] = IDNO; ids[2] = IDCANCEL; return 3;
    case MB_YESNO: ids[0] = IDYES; ids[1] = IDNO; return 2;
    case MB_RETRYCANCEL: ids[0] = IDRETRY; ids[1] = IDCANCEL; return 2;
    case MB_CANCELTRYCONTINUE: ids[0] = IDCANCEL; ids[1] = IDTRYAGAIN; ids[2] = IDCONTINUE; return 3;
    default: ids[0] = IDOK; return 1;
    }
}

int DefaultAnswer(UINT type) {
    int ids[3];
    int n = Buttons(type, ids);
    int index = static_cast<int>((type & MB_DEFMASK) >> 8);
    return ids[index < n ? index : 0];
}

int ParseAnswer(const std::string& word, UINT type) {
    static const struct { const char* name; int id; } kNames[] = {
        {"ok", IDOK},         {"cancel", IDCANCEL},     {"abort", IDABORT},
        {"retry", IDRETRY},   {"ignore", IDIGNORE},     {"yes", IDYES},
        {"no", IDNO},         {"tryagain", IDTRYAGAIN}, {"continue", IDCONTINUE},
    };
    for (const auto& n : kNames)
        if (DStrCompareNoCase(word.c_str(), n.name) == 0)
            return n.id;
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (!word.empty() && end && *end == 0)
        return static_cast<int>(v);
    return DefaultAnswer(type);
}

std::atomic<int> g_answerIndex{0};

// The scripted answer of the next recorded box.
int NextAnswer(UINT type) {
    int index = g_answerIndex.fetch_add(1);
    const char* list = std::getenv("KESTRUNE_TEST_UI_ANSWERS");
    if (!list)
        return DefaultAnswer(type);
    const char* p = list;
    for (int i = 0; i < index; ++i) {
        p = std::strchr(p, ',');
        if (!p)
            return DefaultAnswer(type);
        ++p;
    }
    const char* end = std::strchr(p, ',');
    std::string word = end ? std::string(p, end) : std::string(p);
    while (!word.empty() && (word.back() == ' ' || word.back() == '\t'))
        word.pop_back();
    while (!word.empty() && (word.front() == ' ' || word.front() == '\t'))
        word.erase(0, 1);
    if (word.empty())
        return DefaultAnswer(type);
    return ParseAnswer(word, type);
}

void Record(const char* target, const std::string& line) {
    if (std::strcmp(target, "stdout") == 0) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
        return;
    }
#ifdef _WIN32
    HANDLE file = CreateFileA(target, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
#else
    if (FILE* file = std::fopen(target, "ab")) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fclose(file);
    }
#endif
}

// The recorded line of a box and its answer.
std::string RecordLine(const char* text, const char* caption, UINT type, int answer) {
    char head[32];
    std::snprintf(head, sizeof(head), "MessageBox\t0x%08X\t", static_cast<unsigned>(type));
    std::string line = head;
    AppendEscaped(line, caption);
    line += '\t';
    AppendEscaped(line, text);
    char tail[24];
    std::snprintf(tail, sizeof(tail), "\t%d\n", answer);
    line += tail;
    return line;
}

}  // namespace

int DMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    const char* target = std::getenv("KESTRUNE_TEST_UI");
    if (!target || !*target) {
#ifdef _WIN32
        return MessageBoxA(owner, text, caption, type);
#else
        int answer = DefaultAnswer(type);
        std::string line = RecordLine(text, caption, type, answer);
        std::fwrite(line.data(), 1, line.size(), stderr);
        return answer;
#endif
    }
    int answer = NextAnswer(type);
    Record(target, RecordLine(text, caption, type, answer));
    return answer;
}

}  // namespace kevra
