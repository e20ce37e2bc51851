// The update server's HTTP/1.0 replies, read from a byte source with a cap on
// every line, on the number of header lines and on the body size, so that no
// server can make the updater buffer or write without limit.
//
// Lines end at a line feed or a NUL; carriage returns are dropped (as the
// engine's line reader does, so servers that end lines with CR LF read alike).
// A status line gives its code as the number after its first space. A header
// line whose first 15 characters are "Content-Length:" in any case gives the
// body size: after the first space, only decimal digits with blanks around
// them, at most kHttpBodyMax; a later such line overrides an earlier one.
#ifndef KS_GAME_SCENES_UPDATE_HTTPREPLY_H
#define KS_GAME_SCENES_UPDATE_HTTPREPLY_H

#include <cstddef>
#include <cstdint>
#include <string>

// Where a reply's bytes come from: the engine's net functions in the game,
// memory in tests and the fuzzer.
class CHttpSource {
public:
    virtual ~CHttpSource() = default;
    // Exactly n bytes into out, or false (closed, stalled or cancelled).
    virtual bool Recv(uint8_t* out, size_t n) = 0;
};

constexpr size_t kHttpLineMax = 8192;          // bytes of one line
constexpr int32_t kHttpHeaderLinesMax = 100;   // header lines of one reply
constexpr int64_t kHttpBodyMax = 256 << 20;    // bytes of one download

// One line without its end; false when the source ends first or the line is
// longer than kHttpLineMax.
bool httpReadLine(CHttpSource& source, std::string* line);

// atoi's reading of text from `from` on (blanks and line ends skipped, a
// sign, decimal digits up to the first other character), without its
// overflow: a number that does not fit 32 bits reads as `overflow`.
int32_t httpAtoi(const std::string& text, size_t from, int32_t overflow);

// The code of a status line; -1 when the line has no space. A number that does
// not fit 32 bits reads as -1 too (no known code).
int32_t httpStatusCode(const std::string& line);

// Reads the status line; false when it cannot be read or has no space.
bool httpReadStatus(CHttpSource& source, int32_t* code);

// The body size a "Content-Length:" line gives, or -1 when its value is
// missing, malformed or out of range (or the line has no space).
int64_t httpContentLength(const std::string& line);
// Whether the line is a "Content-Length:" line.
bool httpIsContentLength(const std::string& line);

// Reads the header lines up to the empty one. contentLength becomes the body
// size, or -1 when no "Content-Length:" line came. False when the source ends,
// a line is too long, there are more than kHttpHeaderLinesMax lines, or a
// "Content-Length:" line is malformed.
bool httpReadHeaders(CHttpSource& source, int64_t* contentLength);

#endif
