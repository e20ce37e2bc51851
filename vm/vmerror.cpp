// Run-time error messages and the error box.
#include "vm/vmerror.h"

#include <cstdio>

#include "base/dpath.h"
#include "vm/vmhost.h"
#include "vm/vmtask.h"

namespace kevra {

// Turns an error code into message text, adds the script's source file and line when the program
// has source-file names, shows the text in one error box and then asks for exit. A context's error
// callback goes VmReportError, then VmErrorMessage, then VmRuntimeError, which builds its text
// with VmRuntimeErrorText.
const char* const VM_ERROR_CAPTION = "実行エラー";

std::string VmErrorMessage(int32_t code)
{
    static const char* const kMismatch[] = {
        "指定された変数はイメージではありません。",
        "指定された変数は入力デバイスではありません。",
        "指定された変数はテキスト情報ではありません。",
        "指定された変数はサウンドデーターではありません。",
        "指定された変数は映像データーではありません。",
        "指定された変数はプロファイルではありません。",
        "指定された変数はファイルではありません。",
        "指定された変数はネットではありません。",
        "指定された変数はタスクではありません。",
        "指定された変数はプラグインではありません。",
        "指定された変数はストリームではありません。",
        "指定された変数はワイプではありません。",
        "指定された変数はアンチエイリアス文字ではありません。",
    };
    if (code == VM_ERROR_MEMORY)
        return "メモリアクセスエラー";
    // Codes from 500 up to 500 plus the table length index the mismatch table, so code 502 gives
    // its third entry. The length comes from sizeof, so a new entry widens the range without other
    // changes.
    if (code >= 500 && code < 500 + static_cast<int32_t>(sizeof(kMismatch) / sizeof(kMismatch[0])))
        return kMismatch[code - 500];
    char text[64];
    std::snprintf(text, sizeof(text), "未知のエラー[%d]", code);
    return text;
}

void VmReportError(CVmContext* context, int32_t code)
{
    VmRuntimeError(VmErrorMessage(code).c_str(), context);
}

std::string VmRuntimeErrorText(const char* message, CVmContext* context)
{
    std::string text = message ? message : "";
    // A file name longer than DPATH_BUFFER is cut by GetSourcePos to fit this buffer.
    char name[DPATH_BUFFER];
    int32_t line = 0;
    if (context && context->GetSourcePos(name, sizeof(name), &line)) {
        char number[16];
        std::snprintf(number, sizeof(number), "%d", line);
        text += "\n　";
        text += name;
        text += "内の";
        text += number;
        text += "行目で発生";
    }
    return text;
}

void VmRuntimeError(const char* message, CVmContext* context)
{
    std::string text = VmRuntimeErrorText(message, context);
    VmMessageBox(text.c_str(), VM_ERROR_CAPTION, MB_OK | MB_ICONERROR);
    VmRequestExit();
}

}  // namespace kevra
