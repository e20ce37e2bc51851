// DMessageBox: the program's message boxes, and their recording test seam.
#include "base/dmsgbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/dmsgboxscript.h"
#include "base/dstr.h"
#include "base/dsync.h"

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

// Where the seam is in its answer list: the list text it counts through and
// the number of answers taken from it. A different list (or none) starts
// again at its first answer.
struct AnswerCursor {
    DCriticalSection lock;
    bool hasList = false;
    std::string list;
    uint32_t next = 0;
};

AnswerCursor& Cursor() {
    static AnswerCursor* cursor = new AnswerCursor;
    return *cursor;
}

// The scripted answer of the next recorded box.
int NextAnswer(UINT type) {
    AnswerCursor& cursor = Cursor();
    DLock hold(cursor.lock);
    const char* list = std::getenv("KESTRUNE_TEST_UI_ANSWERS");
    if ((list != nullptr) != cursor.hasList || (list && cursor.list != list)) {
        cursor.hasList = list != nullptr;
        cursor.list = list ? list : "";
        cursor.next = 0;
    }
    uint32_t index = cursor.next;
    if (cursor.next != UINT32_MAX)
        ++cursor.next;
    return DMsgBoxScriptedAnswer(list, index, type);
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
        int answer = DMsgBoxDefaultAnswer(type);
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
