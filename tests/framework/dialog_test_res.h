// Resource identifiers of the dialog and menu tests.
#ifndef KS_TESTS_FRAMEWORK_DIALOG_TEST_RES_H
#define KS_TESTS_FRAMEWORK_DIALOG_TEST_RES_H

#define IDD_SJIS 100
#define IDD_WESTERN 101
#define IDC_EDIT 1001
#define IDM_MAIN 200
#define IDM_OPEN 201
#define IDM_DISABLED 202
#define IDM_EXIT 203

#endif
