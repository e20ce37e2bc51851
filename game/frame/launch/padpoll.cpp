// The pad dialog's poll records, press rules and field texts.
#include "game/frame/launch/padpoll.h"

#include <cstdio>

#include "game/frame/config.h"
#include "game/frame/launch/padsource.h"

const char kPadNone[] = "なし";

namespace {

// The host's logical code of pad button j, as config.ini stores it.
constexpr int32_t kButtonValueBase = 4;

// The field that takes the focus after a press in each field.
constexpr CPadField kNextField[] = {kPadFieldFront, kPadFieldBack, kPadFieldJump, kPadFieldSpecial,
                                    kPadFieldFront};

}  // namespace

bool CPadPoll::BuildDeviceList(void* window)
{
    // Any list that is already held is let go first. A second call therefore never keeps the pads
    // of the first.
    FreeDevices();
    CPadSource& source = padSource();
    if (!source.Open(window))
        return false;
    int32_t count = source.Count();
    // With zero pads the opened source is released before returning false.
    if (count <= 0) {
        source.Release();
        return false;
    }
    names_.resize(static_cast<size_t>(count));
    states_.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        char name[261] = {};
        source.Name(i, name, sizeof name);
        names_[static_cast<size_t>(i)] = name;
        CPadDeviceState& state = states_[static_cast<size_t>(i)];
        int32_t buttons = source.ButtonCount(i);
        // The count is clamped to 0..32 so codes 6 to 6 + count stay inside the 38 codes. A pad
        // reporting 40 buttons keeps 32, and one reporting -1 keeps 0.
        state.buttonCount = buttons < 0 ? 0 : buttons > 32 ? 32 : buttons;
        // Every code starts held, so a button must be seen up once before a press counts.
        for (uint8_t& held : state.held)
            held = 1;
    }
    ignore_ = kIgnoreTicks;
    return true;
}

void CPadPoll::PollDevices()
{
    CPadSource& source = padSource();
    for (size_t i = 0; i < states_.size(); ++i) {
        CPadDeviceState& state = states_[i];
        bool read = source.Poll(static_cast<int32_t>(i));
        for (int32_t k = CPadDeviceState::kFirstButton; k < CPadDeviceState::kFirstButton + state.buttonCount; ++k) {
            // A failed reading counts every button as up, so the next good reading of a button
            // that is still down reports a press.
            bool down = read && source.IsDown(static_cast<int32_t>(i), k - CPadDeviceState::kFirstButton);
            state.pressed[k] = down && !state.held[k];
            state.held[k] = down;
        }
    }
}

bool CPadPoll::Step(CPadField focused, CPadField* moveTo)
{
    *moveTo = kPadFieldNone;
    PollDevices();
    // Held is forced back to 1 after each ignored poll. Tick 6 can then only see a release, so the
    // earliest counted press comes on tick 7, about 350 ms after opening.
    if (ignore_ > 0) {
        --ignore_;
        for (CPadDeviceState& state : states_)
            for (uint8_t& held : state.held)
                held = 1;
        return false;
    }
    int32_t pad = -1, button = -1;
    // The first pressed button of the lowest-numbered pad wins; pad >= 0 then ends the outer loop.
    for (size_t i = 0; i < states_.size() && pad < 0; ++i)
        for (int32_t k = CPadDeviceState::kFirstButton; k < CPadDeviceState::kCodes; ++k)
            if (states_[i].pressed[k]) {
                pad = static_cast<int32_t>(i);
                button = k - CPadDeviceState::kFirstButton;
                break;
            }
    if (pad < 0)
        return false;

    bool changed = false;
    if (PlayerPad() != pad) {
        // The pad becomes this player's alone, with the default buttons.
        for (int32_t p = 0; p < 4; ++p)
            if (g_config.padDevice[p] == pad + 1)
                configSetPadDevice(0, p);
        configSetPadDevice(pad + 1, player_);
        for (int32_t b = 0; b < 4; ++b)
            configSetPadButton(b, kButtonValueBase + b, player_);
        changed = true;
    }
    if (focused >= kPadFieldDevice && focused < kPadFieldNone) {
        // A press in the device field only moves the focus. A press in a button field assigns it:
        // focus on Back (field 2) with pad button 3 sets button 1 to value 7.
        if (focused != kPadFieldDevice)
            AssignButton(player_, focused - kPadFieldFront, button + kButtonValueBase);
        *moveTo = kNextField[focused];
        // A press in a field always asks for a refresh, even when nothing changed.
        return true;
    }
    return changed;
}

void CPadPoll::FreeDevices()
{
    // The source is released only when a list was built, so calling this again after the dialog
    // has returned releases nothing twice.
    if (!states_.empty() || !names_.empty())
        padSource().Release();
    states_.clear();
    names_.clear();
}

void CPadPoll::AssignButton(int32_t player, int32_t button, int32_t value)
{
    // The old value is read first so it can go to the button that held the new value. With values
    // 4,5,6,7, giving button 0 the value 6 moves 4 to button 2. If no other button holds the
    // value, only button 0 changes.
    int32_t old = g_config.padButton[player][button];
    for (int32_t k = 0; k < 4; ++k)
        if (k != button && g_config.padButton[player][k] == value) {
            configSetPadButton(k, old, player);
            break;
        }
    configSetPadButton(button, value, player);
}

int32_t CPadPoll::PlayerPad() const
{
    int32_t device = g_config.padDevice[player_];
    // Device 0, or a device past the list (a pad no longer attached), gives -1.
    return device >= 1 && device <= DeviceCount() ? device - 1 : -1;
}

std::string CPadPoll::DeviceText() const
{
    int32_t pad = PlayerPad();
    return pad < 0 ? kPadNone : names_[static_cast<size_t>(pad)];
}

std::string CPadPoll::ButtonText(int32_t button) const
{
    int32_t pad = PlayerPad();
    if (pad < 0)
        return kPadNone;
    // A value that is no button of the pad (a direction, a hand-edited number
    // or a button the pad lacks) shows nothing.
    int32_t index = g_config.padButton[player_][button] - kButtonValueBase;
    // A stored value of 9 is index 5 and is shown as button 6, but only when the pad has more than
    // 5 buttons.
    if (index < 0 || index >= states_[static_cast<size_t>(pad)].buttonCount)
        return kPadNone;
    char text[32];
    std::snprintf(text, sizeof text, "%d ボタン", index + 1);
    return text;
}
