// Resource identifiers of the dialog and menu tests.
#define IDD_SJIS 100
#define IDD_WESTERN 101
#define IDC_EDIT 1001
#define IDM_MAIN 200
#define IDM_OPEN 201
#define IDM_DISABLED 202
#define IDM_EXIT 203
