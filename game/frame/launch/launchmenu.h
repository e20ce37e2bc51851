// The launch menu: before the game window shows, the player picks full
// screen or window mode, sets each player's pad (the pad dialog), runs the
// updater, starts the game or quits. Both dialogs are Win32 dialogs of the
// game library's own resources (launch.rc, numbers in launchids.h).
#ifndef KS_GAME_FRAME_LAUNCH_LAUNCHMENU_H
#define KS_GAME_FRAME_LAUNCH_LAUNCHMENU_H

#include <cstdint>

// Reads the configuration, hides the engine window and runs the launch dialog
// until the player chooses OK (returns, the window shown again), Cancel (the
// window is shown and the game aborts) or an update that was downloaded
// (likewise aborts, so the launcher can apply it). A launch dialog that
// cannot be made is fatal (the message, then the abort). Natively, where there are
// no dialogs, it only reads the configuration.
void launchMenu();

// What the update button runs: true when an update was downloaded. Null (the
// default) counts as nothing downloaded.
extern bool (*launchUpdater)();

// The launch dialog's caption, the game's title.
extern const char kLaunchCaption[];
// "プレイヤー %d のパッド設定": the pad dialog's caption for a player number.
extern const char kPadCaptionFormat[];
// The box shown when no pad is attached.
extern const char kLaunchNoPad[];
// The fatal message when the launch dialog cannot be made.
extern const char kLaunchNotShown[];

// The launch dialog's results.
enum : int32_t { kLaunchStart = 0, kLaunchQuit = 1, kLaunchUpdate = 2 };

#endif
