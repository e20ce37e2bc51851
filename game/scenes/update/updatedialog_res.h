// Resource numbers of the update dialog (updatedialog.rc and its code).
#ifndef KS_GAME_SCENES_UPDATE_UPDATEDIALOG_RES_H
#define KS_GAME_SCENES_UPDATE_UPDATEDIALOG_RES_H

#define IDD_UPDATE 104
#define IDC_UPDATE_TEXT 1020
#define IDC_UPDATE_PROGRESS 1021

#endif
