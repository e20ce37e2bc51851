// The launch and pad dialogs' resource numbers: the dialog templates
// (launch.rc) and every control the code and the tests' dialog driver use.
#ifndef KS_GAME_FRAME_LAUNCH_LAUNCHIDS_H
#define KS_GAME_FRAME_LAUNCH_LAUNCHIDS_H

// Dialog 101: the launch dialog.
#define IDD_LAUNCH 101
#define IDC_LAUNCH_FULLSCREEN 1002
#define IDC_LAUNCH_WINDOW 1003
#define IDC_LAUNCH_PLAYER1 1015
#define IDC_LAUNCH_PLAYER2 1016
#define IDC_LAUNCH_PLAYER3 1017
#define IDC_LAUNCH_PLAYER4 1018
#define IDC_LAUNCH_UPDATE 1019

// Dialog 103: the pad dialog of one player.
#define IDD_PAD 103
#define IDC_PAD_DEVICE 1008
#define IDC_PAD_FRONT 1010
#define IDC_PAD_BACK 1011
#define IDC_PAD_JUMP 1015
#define IDC_PAD_SPECIAL 1014

// The pad dialog's poll timer.
#define IDT_PAD_POLL 12345

#endif
