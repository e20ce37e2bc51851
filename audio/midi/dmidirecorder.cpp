// The recording MIDI output and the hand-driven clock.
#include "audio/midi/dmidirecorder.h"

#include <cstdio>

#include "audio/midi/dmidisignal.h"

namespace kevra {

namespace {
// The one handle the recorder gives out.
DMidiHandle RecorderHandle() {
    // The address of a function-local static is unique and non-null, so it serves as a handle
    // distinct from null.
    static char token;
    return reinterpret_cast<DMidiHandle>(&token);
}
constexpr uint32_t kError = 1;  // MMSYSERR_ERROR
}  // namespace

struct DMidiRecorderCalls {
    static DMidiRecorder& R() { return DMidiRecorder::Get(); }

    static uint32_t Open(DMidiHandle* out, uint32_t deviceId) {
        // Add takes mutex_ itself and std::mutex is not recursive, so the call is recorded before
        // the lock is taken.
        R().Add(DMidiRecord::kOpen, {}, deviceId);
        std::lock_guard<std::mutex> hold(R().mutex_);
        // A failed open is still recorded with its device id and leaves open_ unchanged.
        if (R().failOpen) {
            *out = nullptr;
            return kError;
        }
        R().open_ = true;
        *out = RecorderHandle();
        return 0;
    }
    static uint32_t Close(DMidiHandle) {
        R().Add(DMidiRecord::kClose, {});
        std::lock_guard<std::mutex> hold(R().mutex_);
        R().open_ = false;
        return 0;
    }
    static uint32_t Reset(DMidiHandle) {
        R().Add(DMidiRecord::kReset, {});
        return 0;
    }
    static uint32_t Short(DMidiHandle, uint32_t message) {
        bool fail;
        {
            std::lock_guard<std::mutex> hold(R().mutex_);
            // Once the count reaches failShortAt, every later short message fails too. With
            // failShortAt 2, calls 0 and 1 succeed and 2, 3 and onward fail.
            fail = R().failShortAt >= 0 && R().shortCount_ >= R().failShortAt;
            ++R().shortCount_;
        }
        // A failed short message is counted but not recorded.
        if (fail)
            return kError;
        R().Add(DMidiRecord::kShort,
                {uint8_t(message), uint8_t(message >> 8), uint8_t(message >> 16)});
        return 0;
    }
    static uint32_t Prepare(DMidiHandle, DMidiHeader*) {
        R().Add(DMidiRecord::kPrepare, {});
        // A prepare is recorded even when it is made to fail.
        return R().failPrepare ? kError : 0;
    }
    static uint32_t Unprepare(DMidiHandle, DMidiHeader*) {
        R().Add(DMidiRecord::kUnprepare, {});
        return 0;
    }
    static uint32_t Long(DMidiHandle, DMidiHeader* header) {
        if (R().failLong)
            return kError;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(header->lpData);
        R().Add(DMidiRecord::kLong, std::vector<uint8_t>(p, p + header->dwBufferLength));
        // The done flag is set before returning, so the wait loop in DMidiOut::LongMsg ends at
        // once.
        header->dwFlags |= kMidiHeaderDone;
        return 0;
    }
};

namespace {
const DMidiOutApi kRecorderApi = {
    DMidiRecorderCalls::Open,    DMidiRecorderCalls::Close,     DMidiRecorderCalls::Reset,
    DMidiRecorderCalls::Short,   DMidiRecorderCalls::Prepare,   DMidiRecorderCalls::Unprepare,
    DMidiRecorderCalls::Long};
}  // namespace

DMidiRecorder& DMidiRecorder::Get() {
    static DMidiRecorder recorder;
    return recorder;
}

void DMidiRecorder::Install() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        records_.clear();
        stamp_ = 0;
        shortCount_ = 0;
        open_ = false;
        failOpen = failPrepare = failLong = false;
        failShortAt = -1;
    }
    DMidiSetOutApi(&kRecorderApi);
}

void DMidiRecorder::Uninstall() { DMidiSetOutApi(nullptr); }

void DMidiRecorder::SetStamp(uint32_t stamp) {
    std::lock_guard<std::mutex> hold(mutex_);
    stamp_ = stamp;
}

void DMidiRecorder::Add(DMidiRecord::Kind kind, std::vector<uint8_t> bytes, uint32_t value) {
    std::lock_guard<std::mutex> hold(mutex_);
    records_.push_back(DMidiRecord{kind, stamp_, std::move(bytes), value});
}

std::vector<DMidiRecord> DMidiRecorder::Records() {
    std::lock_guard<std::mutex> hold(mutex_);
    return records_;
}

std::vector<std::string> DMidiRecorder::Messages(bool withStamp) {
    std::vector<std::string> result;
    // Records returns a copy made under the lock, so the formatting runs without holding it.
    for (const DMidiRecord& r : Records()) {
        if (r.kind != DMidiRecord::kShort && r.kind != DMidiRecord::kLong)
            continue;
        std::string text;
        // 16 bytes hold a 10-digit stamp with ": " and the terminator.
        char hex[16];
        if (withStamp) {
            std::snprintf(hex, sizeof(hex), "%u: ", unsigned(r.stamp));
            text = hex;
        }
        for (size_t i = 0; i < r.bytes.size(); ++i) {
            // Bytes after the first get a leading space: B0, 07 and 64 give "B0 07 64", and with
            // stamp 5 the line reads "5: B0 07 64".
            std::snprintf(hex, sizeof(hex), i ? " %02X" : "%02X", unsigned(r.bytes[i]));
            text += hex;
        }
        result.push_back(text);
    }
    return result;
}

void DMidiRecorder::ClearRecords() {
    std::lock_guard<std::mutex> hold(mutex_);
    records_.clear();
    // This also restarts the short-message count that failShortAt is compared with.
    shortCount_ = 0;
}

bool DMidiRecorder::IsOpen() {
    std::lock_guard<std::mutex> hold(mutex_);
    return open_;
}

struct DMidiClockCalls {
    static DMidiManualClock& C() { return DMidiManualClock::Get(); }

    static bool DevCaps(uint32_t* periodMin, uint32_t* periodMax) {
        if (C().failDevCaps)
            return false;
        *periodMin = 1;
        *periodMax = 1000000;
        return true;
    }
    static void BeginPeriod(uint32_t) { ++C().periodsBegun_; }
    static void EndPeriod(uint32_t) { ++C().periodsEnded_; }
    static uint32_t SetEvent(uint32_t period, uint32_t, const DMidiTimerTarget* target) {
        // Only one timer may be live at a time. A second setEvent returns 0, which StartTimer
        // treats as failure.
        if (C().failSetEvent || C().liveId_)
            return 0;
        // nextId_ starts at 1 and only grows, so each timer gets a fresh nonzero id and 0 keeps
        // meaning none.
        C().liveId_ = C().nextId_++;
        C().period_ = period;
        C().target_ = target;
        ++C().starts_;
        return C().liveId_;
    }
    static void KillEvent(uint32_t id) {
        // A stale or unknown id is ignored, so killing the same timer twice counts one kill.
        if (id == C().liveId_) {
            C().liveId_ = 0;
            C().target_ = nullptr;
            ++C().kills_;
        }
    }
    // Fires the timer until the procedure has signalled. Without a live timer
    // nothing could ever signal, so the wait ends there.
    static void WaitStopped(DMidiSignal& stopped) {
        // Fire runs the procedure on the waiting thread. When the procedure sees the stop request,
        // it kills the timer and sets the signal, which ends this loop.
        while (!stopped.TryWait()) {
            if (!C().Fire())
                return;
        }
    }
};

namespace {
const DMidiClockApi kManualClockApi = {
    DMidiClockCalls::DevCaps,   DMidiClockCalls::BeginPeriod, DMidiClockCalls::EndPeriod,
    DMidiClockCalls::SetEvent,  DMidiClockCalls::KillEvent,   DMidiClockCalls::WaitStopped};
}  // namespace

DMidiManualClock& DMidiManualClock::Get() {
    static DMidiManualClock clock;
    return clock;
}

void DMidiManualClock::Install() {
    *this = DMidiManualClock();
    DMidiSetClockApi(&kManualClockApi);
}

void DMidiManualClock::Uninstall() { DMidiSetClockApi(nullptr); }

bool DMidiManualClock::Fire() {
    // A killed timer has no target, so Fire after KillEvent returns false.
    if (!liveId_ || !target_)
        return false;
    // fired_ counts every call of the procedure, including the one that carries out a stop.
    ++fired_;
    target_->proc(target_->user);
    return true;
}

}  // namespace kevra
