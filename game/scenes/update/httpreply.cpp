// Reading the update server's HTTP/1.0 replies with caps.
#include "game/scenes/update/httpreply.h"

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

// Reads one byte at a time and stores no terminator. LF or NUL ends the line, and CR is dropped
// wherever it appears. The result is false on a receive failure, or when a line would grow beyond
// kHttpLineMax characters.
bool httpReadLine(CHttpSource& source, std::string* line)
{
    line->clear();
    for (;;) {
        uint8_t byte = 0;
        if (!source.Recv(&byte, 1))
            return false;
        if (byte == '\n' || byte == '\0')
            return true;
        if (byte == '\r')
            continue;
        if (line->size() >= kHttpLineMax)
            return false;
        line->push_back(static_cast<char>(byte));
    }
}

// Like atoi, it skips leading whitespace, reads an optional sign and stops at the first non-digit,
// giving 0 when no digits follow. Once the magnitude passes INT32_MAX it returns overflow, so
// "-2147483648" also yields overflow.
int32_t httpAtoi(const std::string& text, size_t from, int32_t overflow)
{
    size_t i = from;
    while (i < text.size() && (IsBlank(text[i]) || text[i] == '\n' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX)
            return overflow;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t httpStatusCode(const std::string& line)
{
    const size_t space = line.find(' ');
    if (space == std::string::npos)
        return -1;
    // Parsing starts at the space, which httpAtoi skips: "HTTP/1.0 200 OK" gives 200.
    return httpAtoi(line, space, -1);
}

bool httpReadStatus(CHttpSource& source, int32_t* code)
{
    std::string line;
    if (!httpReadLine(source, &line) || line.find(' ') == std::string::npos)
        return false;
    *code = httpStatusCode(line);
    return true;
}

bool httpIsContentLength(const std::string& line)
{
    // sizeof kName - 1 is the 15 letters without the NUL. Only this prefix is compared,
    // case-insensitively, and anything may follow it.
    static const char kName[] = "content-length:";
    if (line.size() < sizeof kName - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof kName; ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kName[i])
            return false;
    }
    return true;
}

int64_t httpContentLength(const std::string& line)
{
    // The number must follow the first space, so "Content-Length:42" gives -1. Trailing blanks are
    // allowed, but any other trailing text gives -1: "Content-Length: 42 " gives 42.
    size_t i = line.find(' ');
    if (i == std::string::npos)
        return -1;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    const size_t digits = i;
    int64_t value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        value = value * 10 + (line[i] - '0');
        if (value > kHttpBodyMax)
            return -1;
    }
    if (i == digits)
        return -1;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    return i == line.size() ? value : -1;
}

bool httpReadHeaders(CHttpSource& source, int64_t* contentLength)
{
    *contentLength = -1;
    std::string line;
    for (int32_t count = 0;; ++count) {
        if (!httpReadLine(source, &line))
            return false;
        if (line.empty())
            return true;
        // The blank line that ends the headers is still accepted after kHttpHeaderLinesMax header
        // lines, but one more header line fails. A later Content-Length replaces an earlier one,
        // and -1 stays when there is none.
        if (count >= kHttpHeaderLinesMax)
            return false;
        if (httpIsContentLength(line)) {
            *contentLength = httpContentLength(line);
            if (*contentLength < 0)
                return false;
        }
    }
}
