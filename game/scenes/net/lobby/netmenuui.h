// What the net-menu screens share inside the lobby: the frame pumps, the menu
// sounds, centred windows from client sizes, and a scrub for secrets.
#ifndef KS_GAME_SCENES_NET_LOBBY_NETMENUUI_H
#define KS_GAME_SCENES_NET_LOBBY_NETMENUUI_H

#include <cstddef>
#include <cstdint>

#include "game/frame/holders.h"
#include "game/frame/ui/uimsgbox.h"
#include "game/frame/ui/uiwindow.h"

// Sound effects of the menu group.
enum NetmenuSound : int32_t {
    kNetSoundError = 2,     // an error or a cancellation
    kNetSoundAsk = 3,       // a question, and the game start
    kNetSoundEntered = 4,   // somebody entered
    kNetSoundLeft = 5,      // somebody left
};
void netmenuPlay(int32_t sound);

// The end of a sign-in or game-start frame: the UI kit's pump, the session's
// hello where asked, an exit request aborts, the frame wait.
void netmenuFrame(bool hello);
// The end of a room-list or chat-room frame: the pump, one reader step on
// the lobby connection, an exit request aborts, the frame wait.
void netmenuLobbyFrame(const CNetRef& net);

// A notice with an OK button, shown while a step waits on it: opened, with
// the error sound, when the box is closed; true, and the box closed, once its
// OK is taken.
bool netmenuNotice(CUiMessageBox& box, const char* title, const char* text);

// Opens a window of the given client size, centred on the 640 x 480 screen.
void netmenuOpenCentred(CUiWindow& window, const char* title, int32_t clientWidth, int32_t clientHeight,
                        int32_t flags = 0);

// Overwrites the bytes so that the compiler cannot leave the write out.
void netmenuWipe(void* bytes, size_t size);

// The connection-error box's texts.
extern const char kNetErrorTitle[];
extern const char kNetErrorText[];

#endif
