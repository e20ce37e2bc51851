// The start-up configuration: the script method "startupconfig" run in a
// throw-away context, and its result split into option tokens.
#ifndef KS_ENGINE_STARTUPCONFIG_H
#define KS_ENGINE_STARTUPCONFIG_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kevra {

// The first character that is not a blank, a tab or a full-width space, or
// null at the end of the text.
const char* StartupConfigSkipBlanks(const char* text);
// Copies one token into buffer (at most size - 2 bytes, or size - 1 when a
// double-byte character starts at byte size - 2) and terminates it; returns
// the position after it, or null when the token ended at the end of the text.
// A null text gives an empty token and null.
const char* StartupConfigNextToken(const char* text, char* buffer, size_t size);
// The option bits of a configuration text (tss 1, nomenu 2, sound3d 4).
uint32_t StartupConfigParse(const char* text);
// The log lines of an option word (" using TSS.\n" ...), in order.
std::string StartupConfigOptionLines(uint32_t options);

// What the run of "startupconfig" reports to the engine.
struct CStartupConfigHooks {
    // A built-in was called: show the refusal.
    void (*refused)() = nullptr;
    // A run-time error: show the message (text already made).
    void (*error)(const char* text) = nullptr;
};

// Instructions a configuration method may run before it counts as stuck.
constexpr uint64_t kStartupConfigStepLimit = 50000000;

// Runs "startupconfig" of the image; false when the image is refused (bad
// magic, no context) or the method stopped with an error, or ran past the
// step limit (an error too; tests and fuzzers give a smaller one). On success
// *options holds the option word and *text the configuration text.
bool StartupConfigRun(const uint8_t* image, size_t length, const CStartupConfigHooks& hooks,
                      uint32_t* options, std::string* text, uint64_t stepLimit = kStartupConfigStepLimit);

}  // namespace kevra

#endif
