// Update programs: their canonical names "<version>.upd", the version text
// shown to the player, the cap of a version chain, and the signer pin.
//
// The updater (in the game plug-in) and the launcher both link this, so the
// two agree on which names are update programs and on what a pin looks like.
// A name is canonical when it is "<n>.upd" with n written in decimal without a
// leading zero, 1 <= n <= 4294967295, and nothing else: no folder, drive, sign,
// blank or other case of the extension. Every other name is not an update
// program, so the file that was picked is exactly the file that is run.
#ifndef KS_BASE_DUPDATE_H
#define KS_BASE_DUPDATE_H

#include <cstddef>
#include <cstdint>

namespace kevra {

// Longest canonical name with its terminator: "4294967295.upd".
constexpr size_t DUPD_NAME_BUFFER = 15;
// Longest version text "%d.%d%d" of a 32-bit version with its terminator.
constexpr size_t DUPD_VERSION_BUFFER = 16;
// The most versions one update run may download.
constexpr uint32_t DUPD_CHAIN_MAX = 64;
// A pinned signer: the SHA-256 thumbprint of its certificate.
constexpr size_t DUPD_PIN_SIZE = 32;

// The message shown when an update is refused because no signer is pinned.
constexpr const char DUPD_NO_SIGNER_TEXT[] =
    "更新プログラムの署名者が設定されていないため、更新できません。\n"
    "update.ini の [Update] に Signer を設定してください。";

// The version of a canonical name; false (version untouched) for any other name.
bool DupdParseName(const char* name, uint32_t* version);
// The canonical name of a version (1 or more).
void DupdMakeName(char (&out)[DUPD_NAME_BUFFER], uint32_t version);
// The version as the player reads it: 123 gives "1.23" (n / 100, n / 10 % 10, n % 10).
void DupdFormatVersion(char (&out)[DUPD_VERSION_BUFFER], uint32_t version);
// Reads a pin: 64 hexadecimal digits in either case, which may be grouped by
// blanks or colons (as certificate viewers show thumbprints). False for
// anything else, an empty text included.
bool DupdParsePin(const char* text, uint8_t (&pin)[DUPD_PIN_SIZE]);

}  // namespace kevra

#endif
