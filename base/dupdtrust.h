// The trust check of update programs (Windows only), shared by the updater,
// which checks each download, and the launcher, which checks again right
// before it runs one.
//
// A program passes when all of these hold:
//  - WinVerifyTrust (Authenticode, no revocation look-up) verifies its digest
//    and signature and answers 0 or "untrusted root" (a private signer);
//  - the signer WinTrust verified (its provider data, not a certificate read
//    from the file by other means) has the SHA-256 thumbprint of the pin;
//  - that certificate is inside its validity period now and names code
//    signing among its extended key usages.
// Wine checks the digest and the signature but not the chain, the validity or
// the usage of the signer, so the pin and the two checks of our own are what
// refuse a foreign, self-signed, expired or wrong-usage signer there.
//
// The settings file "update.ini" beside the programs holds, in its section
// "Update", the key "Signer" (the pin, see DupdParsePin), the updater's
// "Host" (the update server) and "Timeout" (seconds a download may stall).
// Without a readable pin no update is checked, downloaded or run at all.
#ifndef KS_BASE_DUPDTRUST_H
#define KS_BASE_DUPDTRUST_H

#include <windows.h>

#include <cstdint>

#include "base/dstring.h"
#include "base/dupdate.h"

namespace kevra {

enum DupdTrust : int32_t {
    DUPD_TRUSTED = 0,
    DUPD_NO_PIN,          // no signer configured
    DUPD_UNREADABLE,      // the file cannot be opened or read
    DUPD_UNSIGNED,        // no Authenticode signature
    DUPD_BAD_DIGEST,      // the image does not match its signature
    DUPD_BAD_SIGNATURE,   // any other refusal of WinVerifyTrust
    DUPD_NOT_PINNED,      // signed, but by another certificate
    DUPD_NOT_VALID_NOW,   // the signer's certificate is expired or not yet valid
    DUPD_NOT_CODE_SIGNING,  // the signer's certificate is not for code signing
};

// What update.ini says. pinned is false when "Signer" is missing or malformed.
struct DupdSettings {
    bool pinned = false;
    uint8_t pin[DUPD_PIN_SIZE] = {};
    DString host;
    int32_t timeoutSeconds = 30;
};

// Reads "update.ini" in the folder ("/"-form, ends in "/").
DupdSettings DupdReadSettings(const char* folder);

// Opens the file for reading and lets others only read it: while the handle
// is open nobody can write, replace, rename or delete the file, and a process
// can still be started from it. INVALID_HANDLE_VALUE on failure.
HANDLE DupdOpenHeld(const char* path);

// Checks the file open as `file` (its path names it to WinTrust).
DupdTrust DupdVerify(HANDLE file, const char* path, const DupdSettings& settings);

// A short English reason for the debug log ("unsigned", "signer not pinned", ...).
const char* DupdTrustText(DupdTrust result);

}  // namespace kevra

#endif
