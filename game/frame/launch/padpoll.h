// The pad dialog without its window: the poll records of the attached pads,
// the rules that turn a press into the configuration (a pad pressed by
// another player's hand becomes this player's; the four buttons stay
// distinct by swapping) and the texts of the dialog's five fields. The
// dialog (paddialog_win.cpp) only moves the focus and shows the texts.
#ifndef KS_GAME_FRAME_LAUNCH_PADPOLL_H
#define KS_GAME_FRAME_LAUNCH_PADPOLL_H

#include <cstdint>
#include <string>
#include <vector>

// The dialog's fields in focus order: the device, then buttons 0 to 3
// (Front "パンチ", Back "キック", Jump "ジャンプ", Special "必殺技").
enum CPadField : int32_t {
    kPadFieldDevice,
    kPadFieldFront,
    kPadFieldBack,
    kPadFieldJump,
    kPadFieldSpecial,
    kPadFieldNone
};

// One pad's poll record. Codes 0 to 5 are axes, 6 to 37 buttons 0 to 31.
struct CPadDeviceState {
    static constexpr int32_t kCodes = 38;
    static constexpr int32_t kFirstButton = 6;
    int32_t buttonCount = 0;
    uint8_t held[kCodes] = {};
    uint8_t pressed[kCodes] = {};
};

// The text of a field that shows nothing.
extern const char kPadNone[];

class CPadPoll {
public:
    // Polls ignored after the list is built (5 x 50 ms): a button already
    // down when the dialog opens, such as the one that opened it, only counts
    // once released and pressed again.
    static constexpr int32_t kIgnoreTicks = 5;

    explicit CPadPoll(int32_t player) : player_(player) {}

    // Opens the pads attached now through the pad source for the dialog's
    // window (an HWND on Windows) and reads their names and button counts;
    // every code counts as held. False when there is none or one cannot be
    // opened.
    bool BuildDeviceList(void* window = nullptr);
    // Reads every pad and marks the buttons newly down.
    void PollDevices();
    // One tick of the poll timer with the focused field. Returns true when
    // the fields must be shown again; *moveTo is the field that takes the
    // focus next (kPadFieldNone: the focus stays).
    bool Step(CPadField focused, CPadField* moveTo);
    // Lets go of the pads.
    void FreeDevices();

    // Button b (0-3) of the player takes value; another button of the player
    // that held value takes b's old value.
    static void AssignButton(int32_t player, int32_t button, int32_t value);

    // The texts the dialog shows: the player's pad's name, and what each
    // button is (kPadNone without a valid pad, or for a value that is no
    // button of the pad).
    std::string DeviceText() const;
    std::string ButtonText(int32_t button) const;

    int32_t Player() const { return player_; }
    int32_t DeviceCount() const { return static_cast<int32_t>(states_.size()); }

private:
    // The player's pad as an index of the list, or -1 when it is no valid pad.
    int32_t PlayerPad() const;

    int32_t player_;
    int32_t ignore_ = 0;
    std::vector<std::string> names_;
    std::vector<CPadDeviceState> states_;
};

#endif
