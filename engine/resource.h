// Resource ids of the engine program.
#ifndef KS_ENGINE_RESOURCE_H
#define KS_ENGINE_RESOURCE_H

// IDC_ABOUT_ ids (1001 to 1004) and the IDM_ ids (40002, 40003) lie in ranges apart from the 101
// to 109 ids, so none collide.
#define IDR_MAINMENU 101
#define IDI_KESTRUNE 106
#define IDD_ABOUT 108
#define IDC_HANDCURSOR 109
#define IDM_EXIT 40002
#define IDM_ABOUT 40003
#define IDC_ABOUT_MAIL 1001
#define IDC_ABOUT_WEB 1002
#define IDC_ABOUT_MESSAGE 1003
#define IDC_ABOUT_VERSION 1004

#endif
