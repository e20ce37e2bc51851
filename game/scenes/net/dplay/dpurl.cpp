// DirectPlay 8 address URLs: strict parsing and formatting of the known keys.
#include "game/scenes/net/dplay/dpurl.h"

#include <cstdio>
#include <cstring>

namespace kevra {

const DpGuid kDpProviderTcpIp = {0xebfe7ba0, 0x628d, 0x11d2, {0xae, 0x0f, 0x00, 0x60, 0x97, 0xb0, 0x14, 0x11}};

namespace {

const char kHeader[] = "x-directplay:/";

struct KnownKey {
    const char* name;
    DpValueType type;
};
// DpUrlKeyType searches this table from the top, so the order of the entries does not matter for
// lookup.
const KnownKey kKnownKeys[] = {
    {"provider", DP_VALUE_GUID},      {"device", DP_VALUE_GUID},
    {"hostname", DP_VALUE_TEXT},      {"port", DP_VALUE_DWORD},
    {"traversalmode", DP_VALUE_DWORD}, {"sessiontoken", DP_VALUE_TEXT},
};

// Returns -1 for any character that is not a hex digit, so callers only have to test for a
// negative result.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsHostChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

// Characters that stand for themselves in a value; all others are escaped.
bool IsPlainChar(char c) { return IsHostChar(c) || c == '_'; }

// Undoes %XX escapes; false on a broken escape or an escaped NUL.
bool Unescape(const char* begin, const char* end, std::string* out)
{
    out->clear();
    for (const char* p = begin; p < end; ++p) {
        if (*p != '%') {
            out->push_back(*p);
            continue;
        }
        if (end - p < 3)
            return false;
        const int hi = HexDigit(p[1]);
        const int lo = HexDigit(p[2]);
        // "%00" is refused so that no decoded value can carry a NUL byte.
        if (hi < 0 || lo < 0 || (hi == 0 && lo == 0))
            return false;
        // Two digits make one byte, e.g. "%7B" gives 7 * 16 + 11 = 123, the opening brace of a
        // GUID; p then skips both digits.
        out->push_back(static_cast<char>(hi * 16 + lo));
        p += 2;
    }
    return true;
}

void AppendEscaped(const std::string& value, std::string* out)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : value) {
        if (IsPlainChar(c)) {
            out->push_back(c);
        } else {
            // The cast keeps bytes of 0x80 and above positive, so they index kHex correctly, e.g.
            // 0xE9 becomes "%E9".
            const unsigned char u = static_cast<unsigned char>(c);
            out->push_back('%');
            out->push_back(kHex[u >> 4]);
            out->push_back(kHex[u & 15]);
        }
    }
}

// A decimal DWORD without sign, spaces or leading zeros (other than "0").
bool ParseDword(const std::string& text, uint32_t* value)
{
    // Ten digits is the most a DWORD needs (4294967295); leading zeros such as "007" are refused,
    // but "0" itself is allowed.
    if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0'))
        return false;
    // The value is accumulated in 64 bits so a ten-digit number above the DWORD range, such as
    // 9999999999, is refused below instead of wrapping.
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// Reads exactly `digits` characters with no length check; DpParseGuid checks for 38 characters
// before calling it.
bool ParseHex(const char* text, int digits, uint64_t* value)
{
    uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0)
            return false;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    *value = v;
    return true;
}

}  // namespace

bool operator==(const DpGuid& a, const DpGuid& b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

std::string DpGuidText(const DpGuid& g)
{
    // The formatted GUID is 38 characters, so 40 bytes leaves room for the NUL.
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.data1), static_cast<unsigned>(g.data2), static_cast<unsigned>(g.data3),
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
                  g.data4[7]);
    return text;
}

bool DpParseGuid(const std::string& text, DpGuid* guid)
{
    // {8-4-4-4-12}
    if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
        text[19] != '-' || text[24] != '-')
        return false;
    const char* s = text.c_str();
    uint64_t d1, d2, d3, b;
    DpGuid g;
    if (!ParseHex(s + 1, 8, &d1) || !ParseHex(s + 10, 4, &d2) || !ParseHex(s + 15, 4, &d3))
        return false;
    g.data1 = static_cast<uint32_t>(d1);
    g.data2 = static_cast<uint16_t>(d2);
    g.data3 = static_cast<uint16_t>(d3);
    // The first two bytes of data4 sit between the third and fourth hyphens; the other six come
    // after the hyphen at index 24.
    const int offsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ParseHex(s + offsets[i], 2, &b))
            return false;
        g.data4[i] = static_cast<uint8_t>(b);
    }
    *guid = g;
    return true;
}

std::string DpUrlForLog(const std::string& url)
{
    std::string out = url;
    const std::string key = "sessiontoken=";
    for (size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
        // Only a key at the start of a component, after ';' or the header's '/', is masked, so
        // text that merely contains "sessiontoken=" inside another value is left alone.
        if (at > 0 && out[at - 1] != ';' && out[at - 1] != '/')
            continue;
        const size_t from = at + key.size();
        const size_t end = out.find(';', from);
        // The whole value up to the next ';' or the end becomes one "*", e.g.
        // "sessiontoken=abc;port=1" becomes "sessiontoken=*;port=1".
        out.replace(from, (end == std::string::npos ? out.size() : end) - from, "*");
    }
    return out;
}

bool DpUrlKeyType(const std::string& key, DpValueType* type)
{
    for (const KnownKey& k : kKnownKeys) {
        if (key == k.name) {
            *type = k.type;
            return true;
        }
    }
    return false;
}

DpUrlResult DpUrlCheck(const DpComponent& c)
{
    DpValueType type;
    if (!DpUrlKeyType(c.key, &type))
        return DP_URL_UNKNOWN_KEY;
    // The type must match the key's before any range check, so a port given as text is BAD_VALUE
    // rather than being converted.
    if (c.type != type)
        return DP_URL_BAD_VALUE;
    if (c.key == "port")
        return c.dword >= 1 && c.dword <= 65535 ? DP_URL_OK : DP_URL_BAD_VALUE;
    if (c.key == "traversalmode")
        return c.dword <= 2 ? DP_URL_OK : DP_URL_BAD_VALUE;
    if (c.key == "hostname") {
        if (c.text.empty() || c.text.size() > 255)
            return DP_URL_BAD_VALUE;
        for (char ch : c.text) {
            if (!IsHostChar(ch))
                return DP_URL_BAD_VALUE;
        }
        return DP_URL_OK;
    }
    if (c.key == "sessiontoken") {
        if (c.text.size() != kDpTokenLength)
            return DP_URL_BAD_VALUE;
        for (char ch : c.text) {
            if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')))
                return DP_URL_BAD_VALUE;
        }
        return DP_URL_OK;
    }
    return DP_URL_OK;  // GUIDs: any value
}

// A key that is already present is replaced in place, so it keeps its original position in
// Components() and in Format.
DpUrlResult DpUrl::Set(const DpComponent& component)
{
    const DpUrlResult check = DpUrlCheck(component);
    if (check != DP_URL_OK)
        return check;
    for (DpComponent& c : components_) {
        if (c.key == component.key) {
            c = component;
            return DP_URL_OK;
        }
    }
    components_.push_back(component);
    return DP_URL_OK;
}

DpUrlResult DpUrl::SetText(const char* key, const std::string& value)
{
    DpComponent c;
    c.key = key;
    c.type = DP_VALUE_TEXT;
    c.text = value;
    return Set(c);
}

DpUrlResult DpUrl::SetDword(const char* key, uint32_t value)
{
    DpComponent c;
    c.key = key;
    c.type = DP_VALUE_DWORD;
    c.dword = value;
    return Set(c);
}

DpUrlResult DpUrl::SetGuid(const char* key, const DpGuid& value)
{
    DpComponent c;
    c.key = key;
    c.type = DP_VALUE_GUID;
    c.guid = value;
    return Set(c);
}

const DpComponent* DpUrl::Find(const char* key) const
{
    for (const DpComponent& c : components_) {
        if (c.key == key)
            return &c;
    }
    return nullptr;
}

DpUrlResult DpUrl::Parse(const char* text)
{
    if (!text)
        return DP_URL_BAD_HEADER;
    // strnlen stops after kDpUrlMaxLength + 1 characters, so an unterminated buffer is never read
    // further than that.
    const size_t length = strnlen(text, kDpUrlMaxLength + 1);
    if (length > kDpUrlMaxLength)
        return DP_URL_TOO_LONG;
    const size_t headerLength = sizeof kHeader - 1;
    if (length < headerLength || std::memcmp(text, kHeader, headerLength) != 0)
        return DP_URL_BAD_HEADER;
    // Components are built into a local address and copied into *this only at the end, so any
    // failure leaves the current components unchanged.
    DpUrl parsed;
    const char* p = text + headerLength;
    const char* const end = text + length;
    // The header with nothing after it counts as an empty component.
    if (p == end)
        return DP_URL_BAD_COMPONENT;
    while (p < end) {
        const char* next = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p)));
        const char* stop = next ? next : end;
        const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(stop - p)));
        // A component needs a non-empty key before the first '=' and a non-empty value, and may
        // not contain '#' anywhere.
        if (!eq || eq == p || eq + 1 == stop || std::memchr(p, '#', static_cast<size_t>(stop - p)))
            return DP_URL_BAD_COMPONENT;
        DpComponent c;
        c.key.assign(p, eq);
        if (!DpUrlKeyType(c.key, &c.type))
            return DP_URL_UNKNOWN_KEY;
        // Duplicates are checked here because Set would otherwise silently replace the earlier
        // value.
        if (parsed.Find(c.key.c_str()))
            return DP_URL_DUPLICATE_KEY;
        std::string value;
        if (!Unescape(eq + 1, stop, &value))
            return DP_URL_BAD_ESCAPE;
        // Values are unescaped before typed parsing, so "%7B...%7D" reaches DpParseGuid with its
        // braces.
        if (c.type == DP_VALUE_DWORD) {
            if (!ParseDword(value, &c.dword))
                return DP_URL_BAD_VALUE;
        } else if (c.type == DP_VALUE_GUID) {
            if (!DpParseGuid(value, &c.guid))
                return DP_URL_BAD_VALUE;
        } else {
            c.text = value;
        }
        // Set also runs DpUrlCheck, so a value that parses but is out of range, such as "port=0",
        // is refused here as BAD_VALUE.
        const DpUrlResult check = parsed.Set(c);
        if (check != DP_URL_OK)
            return check;
        if (!next)
            break;
        p = next + 1;
        if (p == end)
            return DP_URL_BAD_COMPONENT;  // a trailing ";"
    }
    *this = parsed;
    return DP_URL_OK;
}

std::string DpUrl::Format() const
{
    std::string out = kHeader;
    bool first = true;
    auto append = [&](const DpComponent& c) {
        if (!first)
            out.push_back(';');
        first = false;
        out += c.key;
        out.push_back('=');
        if (c.type == DP_VALUE_DWORD)
            out += std::to_string(c.dword);
        else if (c.type == DP_VALUE_GUID)
            AppendEscaped(DpGuidText(c.guid), &out);
        else
            AppendEscaped(c.text, &out);
    };
    // Provider is written first whatever order it was set in; the loop below then skips it so it
    // appears only once.
    if (const DpComponent* provider = Find("provider"))
        append(*provider);
    for (const DpComponent& c : components_) {
        if (c.key != "provider")
            append(c);
    }
    return out;
}

}  // namespace kevra
