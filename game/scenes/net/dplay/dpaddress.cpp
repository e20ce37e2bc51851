// The built-in IDirectPlay8Address over an address URL.
#include "game/scenes/net/dplay/dpaddress.h"

#include <cstring>
#include <string>
#include <vector>

namespace kevra {

// The two GUID forms must both be 16 bytes; the copies below still go field by field.
static_assert(sizeof(GUID) == sizeof(DpGuid) && sizeof(DpGuid) == 16, "GUID layout");

DpGuid DpFromGuid(const GUID& guid)
{
    DpGuid g;
    g.data1 = guid.Data1;
    g.data2 = guid.Data2;
    g.data3 = guid.Data3;
    std::memcpy(g.data4, guid.Data4, sizeof g.data4);
    return g;
}

GUID DpToGuid(const DpGuid& guid)
{
    GUID g;
    g.Data1 = guid.data1;
    g.Data2 = guid.data2;
    g.Data3 = guid.data3;
    std::memcpy(g.Data4, guid.data4, sizeof g.Data4);
    return g;
}

namespace {

// ASCII only: address texts are ASCII, anything else is refused.
bool NarrowAscii(const WCHAR* text, size_t limit, std::string* out)
{
    // Returns true only when a NUL turns up within limit characters: with limit 3, "ab" then NUL
    // passes and "abc" with no NUL fails.
    out->clear();
    for (size_t i = 0; i < limit; ++i) {
        if (text[i] == 0)
            return true;
        // Only values above 0x7E are refused; characters below 0x20 pass through.
        if (text[i] > 0x7E)
            return false;
        out->push_back(static_cast<char>(text[i]));
    }
    return false;
}

// Copies text with its NUL into a caller's buffer of *chars characters; the
// size needed when it does not fit.
template <typename Char>
HRESULT CopyOut(const std::string& text, Char* buffer, PDWORD chars)
{
    // A null count is refused before the buffer is touched.
    if (!chars)
        return DPNERR_INVALIDPOINTER;
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    // Also a size query: a null or short buffer gets the needed count, text length plus the NUL,
    // so "x" reports 2.
    if (!buffer || *chars < needed) {
        *chars = needed;
        return DPNERR_BUFFERTOOSMALL;
    }
    for (size_t i = 0; i < text.size(); ++i)
        buffer[i] = static_cast<Char>(static_cast<unsigned char>(text[i]));
    buffer[text.size()] = 0;
    *chars = needed;
    return DPN_OK;
}

}  // namespace

HRESULT CDpAddress::QueryInterface(REFIID riid, void** object)
{
    // Answers through the shared helper with this object's one interface id.
    return DpQueryInterface(static_cast<IDirectPlay8Address*>(this), IID_IDirectPlay8Address, riid,
                            object);
}

ULONG CDpAddress::AddRef() { return references_.AddRef(); }

ULONG CDpAddress::Release() {
    // The object deletes itself when references_ drops to zero.
    return references_.Release([this] { delete this; });
}

HRESULT CDpAddress::BuildFromURLW(WCHAR* url)
{
    if (!url)
        return DPNERR_INVALIDPOINTER;
    std::string narrow;
    // The limit leaves room for a URL of kDpUrlMaxLength characters plus its NUL; anything longer,
    // or not ASCII, is an invalid URL.
    if (!NarrowAscii(url, kDpUrlMaxLength + 1, &narrow))
        return DPNERR_INVALIDURL;
    return url_.Parse(narrow.c_str()) == DP_URL_OK ? DPN_OK : DPNERR_INVALIDURL;
}

HRESULT CDpAddress::BuildFromURLA(CHAR* url)
{
    if (!url)
        return DPNERR_INVALIDPOINTER;
    // The narrow form goes to the parser without the ASCII check.
    return url_.Parse(url) == DP_URL_OK ? DPN_OK : DPNERR_INVALIDURL;
}

HRESULT CDpAddress::Duplicate(PDIRECTPLAY8ADDRESS* copy)
{
    if (!copy)
        return DPNERR_INVALIDPOINTER;
    *copy = new CDpAddress(url_);
    return DPN_OK;
}

HRESULT CDpAddress::SetEqual(PDIRECTPLAY8ADDRESS other)
{
    DpUrl url;
    // The other address is read through its own GetURLA and parsed, so any IDirectPlay8Address
    // works; url_ is replaced only when that succeeds.
    if (!DpReadAddress(other, &url))
        return DPNERR_INVALIDPARAM;
    url_ = url;
    return DPN_OK;
}

HRESULT CDpAddress::IsEqual(PDIRECTPLAY8ADDRESS other)
{
    DpUrl url;
    if (!DpReadAddress(other, &url))
        return DPNERR_INVALIDPARAM;
    // Equality compares the formatted text of both URLs.
    return url.Format() == url_.Format() ? DPNSUCCESS_EQUAL : DPNSUCCESS_NOTEQUAL;
}

HRESULT CDpAddress::Clear()
{
    url_.Clear();
    return DPN_OK;
}

HRESULT CDpAddress::GetURLW(WCHAR* url, PDWORD chars) { return CopyOut(url_.Format(), url, chars); }

HRESULT CDpAddress::GetURLA(CHAR* url, PDWORD chars) { return CopyOut(url_.Format(), url, chars); }

HRESULT CDpAddress::GetSP(GUID* provider) { return GetGuid("provider", provider); }

HRESULT CDpAddress::GetUserData(LPVOID, PDWORD) { return E_NOTIMPL; }

HRESULT CDpAddress::SetSP(const GUID* provider) { return SetGuid("provider", provider); }

HRESULT CDpAddress::SetUserData(const void*, DWORD) { return E_NOTIMPL; }

HRESULT CDpAddress::GetNumComponents(PDWORD count)
{
    if (!count)
        return DPNERR_INVALIDPOINTER;
    *count = static_cast<DWORD>(url_.Components().size());
    return DPN_OK;
}

HRESULT CDpAddress::GetComponentByName(const WCHAR* name, LPVOID buffer, PDWORD size, PDWORD type)
{
    std::string key;
    if (!name || !size || !type)
        return DPNERR_INVALIDPOINTER;
    // Names that are not ASCII, or have no NUL within 64 characters, are reported as missing.
    if (!NarrowAscii(name, 64, &key))
        return DPNERR_DOESNOTEXIST;
    const DpComponent* c = url_.Find(key.c_str());
    if (!c)
        return DPNERR_DOESNOTEXIST;
    std::vector<uint8_t> value;
    if (c->type == DP_VALUE_DWORD) {
        *type = DPNA_DATATYPE_DWORD;
        value.resize(4);
        std::memcpy(value.data(), &c->dword, 4);
    } else if (c->type == DP_VALUE_GUID) {
        *type = DPNA_DATATYPE_GUID;
        const GUID guid = DpToGuid(c->guid);
        value.resize(16);
        std::memcpy(value.data(), &guid, 16);
    } else {
        *type = DPNA_DATATYPE_STRING;
        // Text is widened to WCHARs with a trailing NUL: "abc" takes 4 WCHARs.
        value.resize((c->text.size() + 1) * sizeof(WCHAR));
        for (size_t i = 0; i <= c->text.size(); ++i) {
            const WCHAR ch = i < c->text.size() ? static_cast<WCHAR>(c->text[i]) : 0;
            std::memcpy(value.data() + i * sizeof(WCHAR), &ch, sizeof ch);
        }
    }
    // The same size-query rule as CopyOut, counted in bytes.
    if (!buffer || *size < value.size()) {
        *size = static_cast<DWORD>(value.size());
        return DPNERR_BUFFERTOOSMALL;
    }
    std::memcpy(buffer, value.data(), value.size());
    *size = static_cast<DWORD>(value.size());
    return DPN_OK;
}

HRESULT CDpAddress::GetComponentByIndex(DWORD, WCHAR*, PDWORD, void*, PDWORD, PDWORD) { return E_NOTIMPL; }

HRESULT CDpAddress::AddComponent(const WCHAR* name, const void* data, DWORD size, DWORD type)
{
    if (!name || !data)
        return DPNERR_INVALIDPOINTER;
    DpComponent c;
    // The name needs its NUL within 64 characters.
    if (!NarrowAscii(name, 64, &c.key))
        return DPNERR_INVALIDPARAM;
    switch (type) {
    case DPNA_DATATYPE_DWORD:
        if (size != 4)
            return DPNERR_INVALIDPARAM;
        c.type = DP_VALUE_DWORD;
        std::memcpy(&c.dword, data, 4);
        break;
    case DPNA_DATATYPE_GUID:
        if (size != 16)
            return DPNERR_INVALIDPARAM;
        c.type = DP_VALUE_GUID;
        GUID guid;
        std::memcpy(&guid, data, sizeof guid);
        c.guid = DpFromGuid(guid);
        break;
    case DPNA_DATATYPE_STRING:
        // The size is in bytes and must be whole WCHARs with a NUL inside: with 2-byte WCHARs, 8
        // bytes allow "abc" plus its NUL.
        if (size < sizeof(WCHAR) || size % sizeof(WCHAR) != 0 ||
            !NarrowAscii(static_cast<const WCHAR*>(data), size / sizeof(WCHAR), &c.text))
            return DPNERR_INVALIDPARAM;
        c.type = DP_VALUE_TEXT;
        break;
    case DPNA_DATATYPE_STRING_ANSI: {
        const char* text = static_cast<const char*>(data);
        // strnlen stops at size, so a length equal to size means no NUL was found.
        const size_t length = strnlen(text, size);
        if (length == size)
            return DPNERR_INVALIDPARAM;  // no NUL within the size
        c.type = DP_VALUE_TEXT;
        c.text.assign(text, length);
        break;
    }
    default:
        return DPNERR_INVALIDPARAM;
    }
    // A component the URL refuses to store is reported as an invalid parameter.
    return url_.Set(c) == DP_URL_OK ? DPN_OK : DPNERR_INVALIDPARAM;
}

HRESULT CDpAddress::GetDevice(GUID* device) { return GetGuid("device", device); }

HRESULT CDpAddress::SetDevice(const GUID* device) { return SetGuid("device", device); }

HRESULT CDpAddress::GetGuid(const char* key, GUID* guid)
{
    if (!guid)
        return DPNERR_INVALIDPOINTER;
    const DpComponent* c = url_.Find(key);
    if (!c)
        return DPNERR_DOESNOTEXIST;
    *guid = DpToGuid(c->guid);
    return DPN_OK;
}

HRESULT CDpAddress::SetGuid(const char* key, const GUID* guid)
{
    if (!guid)
        return DPNERR_INVALIDPOINTER;
    url_.SetGuid(key, DpFromGuid(*guid));
    return DPN_OK;
}

HRESULT CDpAddress::BuildFromDirectPlay4Address(LPVOID, DWORD) { return E_NOTIMPL; }

bool DpReadAddress(IDirectPlay8Address* address, DpUrl* url)
{
    if (!address)
        return false;
    DWORD chars = 0;
    // The first call asks for the size with a null buffer; anything but BUFFERTOOSMALL with a size
    // of 1 to kDpUrlMaxLength + 1 is refused.
    if (address->GetURLA(nullptr, &chars) != DPNERR_BUFFERTOOSMALL || chars == 0 || chars > kDpUrlMaxLength + 1)
        return false;
    // A buffer of chars NULs that GetURLA fills, NUL included; c_str ends the text at that NUL.
    std::string text(chars, '\0');
    if (address->GetURLA(&text[0], &chars) != DPN_OK)
        return false;
    return url->Parse(text.c_str()) == DP_URL_OK;
}

}  // namespace kevra
