// The trust check of update programs: WinVerifyTrust, then the pinned signer,
// its validity period and its code-signing usage.
#include "base/dupdtrust.h"

#include <bcrypt.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstring>
#include <vector>

#include "base/dsettings.h"

namespace kevra {

namespace {

// HRESULTs of WinVerifyTrust, named here because not every header has them all.
constexpr LONG kNoSignature = static_cast<LONG>(0x800B0100);    // TRUST_E_NOSIGNATURE
// WinVerifyTrust gives this for a chain that ends at a root the system does not trust; DupdVerify
// still sends such a file on to CheckSigner.
constexpr LONG kUntrustedRoot = static_cast<LONG>(0x800B0109);  // CERT_E_UNTRUSTEDROOT
constexpr LONG kBadDigest = static_cast<LONG>(0x80096010);      // TRUST_E_BAD_DIGEST
constexpr LONG kSubjectUnknown = static_cast<LONG>(0x800B0003); // TRUST_E_SUBJECT_FORM_UNKNOWN

// Hashes with CNG into out and returns false if any step fails, in which case out may be partly
// written. The hash object is destroyed only if it was created, and the provider is closed
// whenever it was opened.
bool Sha256(const BYTE* data, DWORD size, uint8_t (&out)[DUPD_PIN_SIZE])
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return false;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    ok = ok && BCryptHashData(hash, const_cast<BYTE*>(data), size, 0) == 0;
    // sizeof out is 32 because out is a reference to the array, which is the exact SHA-256 length
    // BCryptFinishHash requires.
    ok = ok && BCryptFinishHash(hash, out, sizeof out, 0) == 0;
    if (hash)
        BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

bool HasCodeSigningUsage(PCCERT_CONTEXT cert)
{
    // The first call, with a null buffer, only asks for the size. The flag reads the certificate's
    // extension alone, so a usage set as a store property does not count, and a certificate
    // without the extension is refused.
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, nullptr, &size) || size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    if (!CertGetEnhancedKeyUsage(cert, CERT_FIND_EXT_ONLY_ENHKEY_USAGE_FLAG, usage, &size))
        return false;
    // An empty list of identifiers matches nothing and is refused as well.
    for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
        if (std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_CODE_SIGNING) == 0)
            return true;
    }
    return false;
}

// The checks of our own on the signer WinTrust verified.
DupdTrust CheckSigner(HANDLE state, const DupdSettings& settings)
{
    // Provider data exists only because DupdVerify asked WinVerifyTrust to keep its state. Signer
    // 0 is the primary signer, and element 0 of its chain is the signing certificate itself.
    CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer = data ? WTHelperGetProvSignerFromChain(data, 0, FALSE, 0) : nullptr;
    if (!signer || signer->csCertChain == 0 || !signer->pasCertChain || !signer->pasCertChain[0].pCert)
        return DUPD_BAD_SIGNATURE;
    PCCERT_CONTEXT cert = signer->pasCertChain[0].pCert;
    uint8_t thumbprint[DUPD_PIN_SIZE];
    if (!Sha256(cert->pbCertEncoded, cert->cbCertEncoded, thumbprint))
        return DUPD_BAD_SIGNATURE;
    // The pin is checked before validity and usage, so an expired foreign certificate is reported
    // as not pinned.
    if (std::memcmp(thumbprint, settings.pin, sizeof thumbprint) != 0)
        return DUPD_NOT_PINNED;
    // A null time means now, and any nonzero answer, whether before or after the period, refuses.
    if (CertVerifyTimeValidity(nullptr, cert->pCertInfo) != 0)
        return DUPD_NOT_VALID_NOW;
    if (!HasCodeSigningUsage(cert))
        return DUPD_NOT_CODE_SIGNING;
    return DUPD_TRUSTED;
}

}  // namespace

DupdSettings DupdReadSettings(const char* folder)
{
    const DSettingsLocation where = {DSETTINGS_INI_PROGRAM_FOLDER, nullptr, "update", folder};
    DupdSettings settings;
    const DString pin = DSettingsReadString(where, "Update", "Signer", "");
    // An empty or malformed Signer leaves pinned false, and then every DupdVerify answers
    // DUPD_NO_PIN.
    settings.pinned = DupdParsePin(pin.GetChars(), settings.pin);
    settings.host = DSettingsReadString(where, "Update", "Host", "");
    const int32_t timeout = DSettingsReadInt(where, "Update", "Timeout", 30);
    // A value outside the range falls back to 30: 0 or 5000 give 30, while 1 and 3600 are kept.
    settings.timeoutSeconds = timeout >= 1 && timeout <= 3600 ? timeout : 30;
    return settings;
}

HANDLE DupdOpenHeld(const char* path)
{
    // Because the share mode allows only reading, this call fails while another handle has the
    // file open for writing.
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

DupdTrust DupdVerify(HANDLE file, const char* path, const DupdSettings& settings)
{
    // The pin is tested first, so with no pin the handle and path are not even looked at.
    if (!settings.pinned)
        return DUPD_NO_PIN;
    if (file == INVALID_HANDLE_VALUE || !path)
        return DUPD_UNREADABLE;
    // With a length of -1 the count includes the terminator. This first call only measures, and
    // the second fills the buffer.
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0);
    if (wideSize <= 0)
        return DUPD_UNREADABLE;
    std::vector<wchar_t> widePath(static_cast<size_t>(wideSize));
    MultiByteToWideChar(CP_ACP, 0, path, -1, widePath.data(), wideSize);

    WINTRUST_FILE_INFO fileInfo = {};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = widePath.data();
    // With the held handle given, WinTrust reads the opened file rather than opening the path
    // again.
    fileInfo.hFile = file;
    WINTRUST_DATA trust = {};
    trust.cbStruct = sizeof trust;
    trust.dwUIChoice = WTD_UI_NONE;
    // With no revocation look-up and URL retrieval from cache only, the check makes no network
    // request.
    trust.fdwRevocationChecks = WTD_REVOKE_NONE;
    trust.dwUnionChoice = WTD_CHOICE_FILE;
    trust.pFile = &fileInfo;
    // VERIFY keeps the state so CheckSigner can read the verified signer, and the CLOSE call below
    // must release it.
    trust.dwStateAction = WTD_STATEACTION_VERIFY;
    trust.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG verdict = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);

    DupdTrust result;
    // An untrusted root still goes on to CheckSigner, because the pin, not a root in the store,
    // decides who may sign.
    if (verdict == 0 || verdict == kUntrustedRoot)
        result = CheckSigner(trust.hWVTStateData, settings);
    else if (verdict == kNoSignature || verdict == kSubjectUnknown)
        result = DUPD_UNSIGNED;
    else if (verdict == kBadDigest)
        result = DUPD_BAD_DIGEST;
    else
        result = DUPD_BAD_SIGNATURE;

    // This runs for every verdict and frees the state kept by the VERIFY call.
    trust.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &trust);
    return result;
}

const char* DupdTrustText(DupdTrust result)
{
    switch (result) {
    case DUPD_TRUSTED: return "trusted";
    case DUPD_NO_PIN: return "no signer configured";
    case DUPD_UNREADABLE: return "unreadable";
    case DUPD_UNSIGNED: return "unsigned";
    case DUPD_BAD_DIGEST: return "image does not match its signature";
    case DUPD_BAD_SIGNATURE: return "signature refused";
    case DUPD_NOT_PINNED: return "signer not pinned";
    case DUPD_NOT_VALID_NOW: return "signer certificate outside its validity period";
    case DUPD_NOT_CODE_SIGNING: return "signer certificate not for code signing";
    }
    // Reached only for a value outside the enum.
    return "unknown";
}

}  // namespace kevra
