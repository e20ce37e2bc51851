// DirectPlay 8 address URLs: the component model and its strict text form.
//
// Form: "x-directplay:/" then "key=value" components separated by ";", each
// value %-escaped. Only the keys the session uses are known, each with one
// type; the parser refuses everything else, so a URL from the lobby cannot
// steer the transport beyond a host and a port:
//   provider       GUID  "%7BXXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX%7D"
//   device         GUID  (as provider)
//   hostname       text  1-255 of [A-Za-z0-9.-]
//   port           DWORD decimal, 1-65535
//   traversalmode  DWORD decimal, 0-2
//   sessiontoken   text  32 lowercase hex digits (the host's session token)
// A URL is at most kDpUrlMaxLength characters (kDpUrlMaxLength + 1 with its
// NUL), each key appears once, and there is no user data ("#").
// Portable: no Windows types, so it builds natively for the sanitizers and
// the fuzzer.
#ifndef KS_GAME_SCENES_NET_DPLAY_DPURL_H
#define KS_GAME_SCENES_NET_DPLAY_DPURL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kevra {

constexpr size_t kDpUrlMaxLength = 899;
constexpr size_t kDpTokenLength = 32;

// The bytes of a GUID in its in-memory layout (Data1-3 little-endian).
struct DpGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};
bool operator==(const DpGuid& a, const DpGuid& b);
inline bool operator!=(const DpGuid& a, const DpGuid& b) { return !(a == b); }

// The TCP/IP service provider {EBFE7BA0-628D-11D2-AE0F-006097B01411}.
extern const DpGuid kDpProviderTcpIp;

// Value types, numbered as the address interface numbers them.
enum DpValueType : uint32_t {
    DP_VALUE_TEXT = 1,
    DP_VALUE_DWORD = 2,
    DP_VALUE_GUID = 3,
};

struct DpComponent {
    std::string key;
    DpValueType type = DP_VALUE_TEXT;
    std::string text;
    uint32_t dword = 0;
    DpGuid guid;
};

enum DpUrlResult : int32_t {
    DP_URL_OK = 0,
    DP_URL_TOO_LONG,
    DP_URL_BAD_HEADER,
    DP_URL_BAD_COMPONENT,  // empty, without "=", or with user data
    DP_URL_UNKNOWN_KEY,
    DP_URL_DUPLICATE_KEY,
    DP_URL_BAD_ESCAPE,
    DP_URL_BAD_VALUE,      // not of the key's type or out of its range
};

// The type a known key takes; false for an unknown key.
bool DpUrlKeyType(const std::string& key, DpValueType* type);
// Checks a component against its key's type and range.
DpUrlResult DpUrlCheck(const DpComponent& component);

// An address: components in the order they were set; provider first in text.
class DpUrl {
public:
    // Sets (or replaces) a component after DpUrlCheck; the result of the check.
    DpUrlResult Set(const DpComponent& component);
    DpUrlResult SetText(const char* key, const std::string& value);
    DpUrlResult SetDword(const char* key, uint32_t value);
    DpUrlResult SetGuid(const char* key, const DpGuid& value);
    void Clear() { components_.clear(); }

    const DpComponent* Find(const char* key) const;
    const std::vector<DpComponent>& Components() const { return components_; }

    // Parses text (read up to its NUL, never beyond kDpUrlMaxLength + 1
    // characters). On failure the address is left as it was.
    DpUrlResult Parse(const char* text);
    // The URL text: the header, provider first, then the rest in order.
    std::string Format() const;

private:
    std::vector<DpComponent> components_;
};

// The URL text with the session token's value replaced by "*", for logs:
// the token is what lets a peer in.
std::string DpUrlForLog(const std::string& url);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, and its parser
// (either case, braces required).
std::string DpGuidText(const DpGuid& guid);
bool DpParseGuid(const std::string& text, DpGuid* guid);

}  // namespace kevra

#endif
