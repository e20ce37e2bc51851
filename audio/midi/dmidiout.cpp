// The MIDI output device.
#include "audio/midi/dmidiout.h"

#include <chrono>
#include <thread>

namespace kevra {

DMidiOut::~DMidiOut() { Close(); }

void DMidiOut::Attach(DMidiHandle handle) {
    Close();
    handle_ = handle;
    // The table is captured now, so Close uses the same table even if another is installed later.
    api_ = handle ? &DMidiGetOutApi() : nullptr;
}

void DMidiOut::Close() {
    if (!handle_)
        return;
    api_->reset(handle_);
    api_->close(handle_);
    handle_ = nullptr;
    api_ = nullptr;
}

bool DMidiOut::ShortMsg(uint8_t status, uint8_t data1, uint8_t data2) {
    if (!handle_)
        return false;
    // Status goes in the low byte, then data1, then data2: status 0xB0, data1 7 and data2 100 pack
    // to 0x006407B0.
    const uint32_t message = uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16;
    return api_->shortMsg(handle_, message) == 0;
}

bool DMidiOut::LongMsg(const uint8_t* bytes, uint32_t length) {
    if (!handle_)
        return false;
    const DMidiOutApi& api = *api_;
    DMidiHeader header = {};
    // The header field is non-const, hence the casts; nothing here writes to the bytes.
    header.lpData = reinterpret_cast<char*>(const_cast<uint8_t*>(bytes));
    header.dwBufferLength = length;
    // A failed prepare leaves nothing to undo, but a failed send must unprepare what was prepared.
    if (api.prepareHeader(handle_, &header) != 0)
        return false;
    if (api.longMsg(handle_, &header) != 0) {
        api.unprepareHeader(handle_, &header);
        return false;
    }
    // The driver marks the header done once sent. A driver that never does
    // would stall the timer thread and every Stop with it: after a bounded
    // wait the output is reset, which hands every pending header back.
    const auto start = std::chrono::steady_clock::now();
    bool done = true;
    // Read through a volatile pointer so each pass reloads the flag, which the driver may set from
    // elsewhere.
    volatile auto* flags = &header.dwFlags;
    while (!(*flags & kMidiHeaderDone)) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kLongMsgWaitMs)) {
            api.reset(handle_);
            done = false;
            break;
        }
        std::this_thread::yield();
    }
    api.unprepareHeader(handle_, &header);
    // After a timeout this is false, though the header is still unprepared.
    return done;
}

bool DMidiOut::ResetMode(int32_t kind) {
    if (!Reset(kind))
        return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return true;
}

bool DMidiOut::AllSoundOff() {
    // Status 0xB0 | channel is a control change on that channel.
    for (uint8_t channel = 0; channel < 16; ++channel) {
        if (!ShortMsg(uint8_t(0xB0 | channel), 120, 0))
            return false;
    }
    return true;
}

bool DMidiOut::Reset(int32_t kind) {
    static const uint8_t kGm2On[] = {0xF0, 0x7E, 0x7F, 0x09, 0x03, 0xF7};
    static const uint8_t kGsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
    static const uint8_t kGmOn[] = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    if (kind == kResetGm2)
        return LongMsg(kGm2On, sizeof(kGm2On));
    if (kind == kResetGs)
        return LongMsg(kGsReset, sizeof(kGsReset));
    // Any kind other than 1 and 2, including out-of-range values, falls back to General MIDI
    // System On.
    return LongMsg(kGmOn, sizeof(kGmOn));
}

}  // namespace kevra
