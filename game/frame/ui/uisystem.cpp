// The system's IMM table (Windows), or a table without an input method.
#include "game/frame/ui/uisystem.h"

#ifdef _WIN32
#include <imm.h>

// Zero-initialised, so every theme entry point is null until it is bound.
UiThemeApi g_uiTheme = {};

namespace {

void* ImmContext(HWND window) { return ImmGetContext(window); }
void ImmRelease(HWND window, void* context) { ImmReleaseContext(window, static_cast<HIMC>(context)); }
int32_t ImmComposition(void* context, uint32_t index, void* buffer, uint32_t size)
{
    // A null context gives -1, the same negative result the table without an input method returns,
    // so callers need only one failure check.
    return context ? ImmGetCompositionStringA(static_cast<HIMC>(context), index, buffer, size) : -1;
}
int32_t ImmOpen(void* context) { return context ? ImmGetOpenStatus(static_cast<HIMC>(context)) : 0; }
void ImmSetOpen(void* context, int32_t open)
{
    if (context)
        ImmSetOpenStatus(static_cast<HIMC>(context), open ? TRUE : FALSE);
}
void Backspace()
{
    // Both a key-down and a key-up are sent, so the key is not left held down.
    keybd_event(VK_BACK, 0, 0, 0);
    keybd_event(VK_BACK, 0, KEYEVENTF_KEYUP, 0);
}

}  // namespace

UiImmApi uiSystemImm() { return {ImmContext, ImmRelease, ImmComposition, ImmOpen, ImmSetOpen, Backspace}; }

#else

namespace {

// Every stub takes the path the real table takes for a missing context.
void* NoContext(HWND) { return nullptr; }
void NoRelease(HWND, void*) {}
int32_t NoComposition(void*, uint32_t, void*, uint32_t) { return -1; }
int32_t NotOpen(void*) { return 0; }
void NoOpen(void*, int32_t) {}
void NoBackspace() {}

}  // namespace

UiImmApi uiSystemImm() { return {NoContext, NoRelease, NoComposition, NotOpen, NoOpen, NoBackspace}; }

#endif

// Filled during static initialisation; tests overwrite single slots after that.
UiImmApi g_uiImm = uiSystemImm();
