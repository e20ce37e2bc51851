// The input script's parser.
#include "tools/match_run/inputscript.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// The word bits of a token, or false.
bool TokenBits(const std::string& token, uint32_t& bits)
{
    // The two dash tokens set only the pressed bits 8 and 9. They must be checked here because a
    // two-letter token passes the single-letter branch only when its second letter is "+".
    if (token == "DL") {
        bits = 1u << 8;
        return true;
    }
    if (token == "DR") {
        bits = 1u << 9;
        return true;
    }
    // U D L R give held bits 0, 2, 4, 6 and F B J S give 10, 12, 14, 16, and a "+" also sets the
    // next bit up, the pressed one; for "J+", k is 6, held is 10 + 2 * 2 = 14, and bits are 1 <<
    // 14 | 1 << 15.
    static const char kNames[] = "UDLRFBJS";
    if ((token.size() == 1 || (token.size() == 2 && token[1] == '+'))) {
        for (int k = 0; k < 8; ++k)
            if (token[0] == kNames[k]) {
                const int held = k < 4 ? 2 * k : 10 + 2 * (k - 4);
                bits = 1u << held;
                if (token.size() == 2)
                    bits |= 1u << (held + 1);
                return true;
            }
    }
    // Any other token must be a whole number in a base strtoull reads with base 0 (0x for hex, a
    // leading 0 for octal), must start with a digit, so "-1" and "+5" fail, and must fit in 32
    // bits.
    char* end = nullptr;
    const unsigned long long v = std::strtoull(token.c_str(), &end, 0);
    if (token.empty() || *end || v > 0xFFFFFFFFull || !(token[0] >= '0' && token[0] <= '9'))
        return false;
    bits = static_cast<uint32_t>(v);
    return true;
}

bool Frames(const std::string& s, int32_t& first, int32_t& last)
{
    char* end = nullptr;
    const long a = std::strtol(s.c_str(), &end, 10);
    long b = a;
    if (*end == '-')
        b = std::strtol(end + 1, &end, 10);
    // A single number gives first == last; "-5" fails as negative, "9-3" fails because b < a, and
    // trailing text fails on *end.
    if (s.empty() || *end || a < 0 || b < a || b > 100000000)
        return false;
    first = static_cast<int32_t>(a);
    last = static_cast<int32_t>(b);
    return true;
}

}  // namespace

bool CInputScript::Parse(const std::string& text, std::string* error)
{
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string frames, player, token;
        // Lines that are blank, or blank once the comment is cut off, make no rule.
        if (!(words >> frames))
            continue;
        Rule rule = {};
        const bool playerOk = (words >> player) && player.size() == 2 && player[0] == 'P' && player[1] >= '0' &&
                              player[1] <= '3';
        if (!Frames(frames, rule.first, rule.last) || !playerOk) {
            *error = "line " + std::to_string(number) + ": expected FRAMES P0-P3 TOKEN...";
            return false;
        }
        rule.player = player[1] - '0';
        // A rule with no tokens is still kept with word 0, so it adds no bits but can raise
        // LastFrame.
        while (words >> token) {
            uint32_t bits = 0;
            if (!TokenBits(token, bits)) {
                *error = "line " + std::to_string(number) + ": unknown token \"" + token + "\"";
                return false;
            }
            rule.word |= bits;
        }
        rules_.push_back(rule);
        if (rule.last > last_)
            last_ = rule.last;
    }
    return true;
}

// Every rule is checked on every call, so the cost grows with the script's length; overlapping
// rules combine by OR and never override one another.
uint32_t CInputScript::Word(int32_t frame, int32_t player) const
{
    uint32_t word = 0;
    for (const Rule& r : rules_)
        if (r.player == player && frame >= r.first && frame <= r.last)
            word |= r.word;
    return word;
}

bool CInputScript::Load(const std::string& path, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot read the input script";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The whole file is read as bytes, so line numbering and "#" comments work as in Parse.
    return Parse(text.str(), error);
}
