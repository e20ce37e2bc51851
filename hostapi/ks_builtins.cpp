// The built-in slots of the window, system, time, event and plug-in families.
#include "engine/scriptname.h"
#include "engine/singleinstance.h"
#include "hostapi/ks_builtins.h"

#include <windows.h>

#include "base/dpath.h"
#include "engine/engine.h"
#include "engine/eventmanager.h"
#include "engine/mainwindow.h"
#include "engine/pluginmanager.h"
#include "engine/timemanager.h"
#include "hostapi/ks_hostapi.h"
#include "hostapi/ks_image.h"
#include "hostapi/ks_system.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmtask.h"

namespace kevra {

namespace {

CTimeManager& Time() { return TheTimeManager(); }

// --- time ---
void SetDelayTime(CVmContext* c) { Time().SetInterval(static_cast<float>(VmArgFloat(c, 1))); }
void SetFPS(CVmContext* c) { Time().SetFPS(VmArgInt(c, 1)); }
void GetDelayTime(CVmContext* c) { VmResult(c)->SetFloat(Time().GetDelayTime()); }
void ClearTime(CVmContext*) { Time().ClearTime(); }
void WaitTime(CVmContext* c)
{
    int32_t late = Time().WaitFrame();
    VmResult(c)->SetInt(late);
}
void IsDelayTime(CVmContext* c) { VmResult(c)->SetInt(Time().IsDelayTime()); }
void SetShowTime(CVmContext* c) { Time().SetShowTime(VmArgInt(c, 1) != 0); }
void SetTimePause(CVmContext* c) { Time().SetTimePause(VmArgInt(c, 1) != 0); }
void GetTimeCount(CVmContext* c) { VmResult(c)->SetInt(Time().GetTimeCount()); }
void SetForceFrame(CVmContext* c) { Time().SetForceFrame(static_cast<uint32_t>(VmArgInt(c, 1))); }
void GetCurrentFPS(CVmContext* c) { VmResult(c)->SetInt(Time().GetCurrentFPS()); }
void GetCurrentFPS2(CVmContext* c) { VmResult(c)->SetInt(Time().GetCurrentFPS2()); }

// --- events ---
void WaitEvent(CVmContext* c)
{
    bool happened = TheEventManager().Wait(static_cast<uint32_t>(VmArgInt(c, 1)));
    VmResult(c)->SetInt(happened ? 1 : 0);
}
void WaitKeyEvent(CVmContext* c) { TheEventManager().SetKeyEvents(VmArgInt(c, 1) != 0); }
void WaitMouseEvent(CVmContext* c) { TheEventManager().SetMouseEvents(VmArgInt(c, 1) != 0); }
void WaitObjectEvent(CVmContext* c, int32_t kind)
{
    CValue* value = c->GetArg(1);
    // (The object is read through the value's header: windows.h renames
    // CValue::GetObject.)
    if (value->kind != kind || !value->data.obj || !value->data.obj->handle) {
        c->RaiseError(VmTypeMismatchCode(kind));
        return;
    }
    DRefPtr<DObject> reference = value->data.obj->handle;
    if (kind == VALUE_INPUT)
        TheEventManager().AddInput(reference);
    else
        TheEventManager().AddNet(reference);
}
void WaitInputEvent(CVmContext* c) { WaitObjectEvent(c, VALUE_INPUT); }
void WaitNetEvent(CVmContext* c) { WaitObjectEvent(c, VALUE_NET); }
void ClearEvent(CVmContext*) { TheEventManager().Clear(); }

// --- window, application and system ---
void SetTitle(CVmContext* c)
{
    VmArgText text(c, 1);
    ksSetTitle(text);
}
void Random(CVmContext* c)
{
    int32_t a = VmArgInt(c, 1);
    int32_t b = VmArgInt(c, 2);
    VmResult(c)->SetInt(KsRandom(a, b));
}
void Message(CVmContext* c)
{
    VmArgText caption(c, 2);
    VmArgText text(c, 1);
    int32_t yesNo = VmArgInt(c, 3);
    int32_t answer = KsMessage(text, caption, yesNo != 0);
    VmResult(c)->SetInt(answer);
}
void UseGDI(CVmContext* c) { KsUseGdi(VmArgInt(c, 1) != 0); }
void Command(CVmContext* c)
{
    VmArgText path(c, 1);
    VmArgText parameters(c, 2);
    int32_t ok = KsCommand(path, parameters);
    VmResult(c)->SetInt(ok);
}
void Url(CVmContext* c)
{
    VmArgText file(c, 1);
    ksUrl(file);
}
void IsFullscreen(CVmContext* c) { VmResult(c)->SetInt(ksIsFullscreen()); }
void SetWindowSize(CVmContext* c)
{
    if (!ksSetWindowSize(VmArgInt(c, 1), VmArgInt(c, 2)))
        VmBuiltinError(c, "スクリーンサイズを変更できませんでした。");
}
void SetFullscreen(CVmContext* c) { ksSetFullscreen(VmArgInt(c, 1)); }
void SetFlipscreen(CVmContext* c) { ksSetFlipscreen(VmArgInt(c, 1)); }
void SetCopyright(CVmContext* c)
{
    VmArgText text(c, 1);
    TheMainWindow().SetCopyright(text);
}
void CheckSystemName(CVmContext* c)
{
    VmArgText name(c, 1);
    if (!EngineCheckSystemName(name))
        VmRequestExit();
}
void CheckFullscreenSize(CVmContext* c)
{
    VmResult(c)->SetInt(ksCheckFullscreenSize(VmArgInt(c, 1), VmArgInt(c, 2)));
}
void GetWindowSize(CVmContext* c)
{
    // The two variables receive the display's screen size; without a display
    // they keep their values.
    int32_t width = -1, height = -1;
    ksGetWindowSize(&width, &height);
    if (width >= 0 && height >= 0) {
        c->SetArgInt(1, width);
        c->SetArgInt(2, height);
    }
}
void ShowMouse(CVmContext* c) { TheMainWindow().ShowMouse(VmArgInt(c, 1) != 0); }

// --- plug-ins ---
void PluginLoad(CVmContext* c)
{
    VmArgText name(c, 1);
    char folder[DPATH_BUFFER];
    EngineScriptFolder(folder, sizeof folder);
    if (!ThePluginManager().Load(folder, name))
        VmBuiltinError(c, "プラグインを読み込めません。");
}
void PluginFind(CVmContext* c)
{
    VmArgText name(c, 1);
    DRefPtr<CPluginFunction> function = ThePluginManager().FindFunction(name);
    if (!function) {
        VmBuiltinError(c, "プラグイン関数が見つかりません。");
        return;
    }
    VmResult(c)->SetObject(DRefPtr<DObject>(function), VALUE_PLUGIN, VmDestroyFunctionOf(VALUE_PLUGIN));
}
void PluginCall(CVmContext*)
{
    DRefPtr<DObject>* current = VmCurrentObject(VALUE_PLUGIN);
    if (!current || !*current)
        return;
    // Keep the function alive for the call even if the plug-in's work drops
    // the register.
    DRefPtr<DObject> keep = *current;
    auto* function = static_cast<CPluginFunction*>(keep.Get());
    if (!function->Call(0))
        VmRequestExit();
}

const VmBuiltinSlot kSlots[] = {
    {72, &SetTitle, "SetTitle"},
    {86, &SetDelayTime, "SetDelayTime"},
    {87, &SetFPS, "SetFPS"},
    {88, &GetDelayTime, "GetDelayTime"},
    {89, &ClearTime, "ClearTime"},
    {90, &WaitTime, "WaitTime"},
    {91, &IsDelayTime, "IsDelayTime"},
    {92, &SetShowTime, "SetShowTime"},
    {93, &Random, "Random"},
    {130, &Message, "Message"},
    {137, &WaitEvent, "WaitEvent"},
    {174, &UseGDI, "UseGDI"},
    {175, &WaitKeyEvent, "WaitKeyEvent"},
    {176, &WaitMouseEvent, "WaitMouseEvent"},
    {210, &Command, "Command"},
    {213, &Url, "Url"},
    {214, &WaitInputEvent, "WaitInputEvent"},
    {217, &ClearEvent, "ClearEvent"},
    {230, &WaitNetEvent, "WaitNetEvent"},
    {240, &IsFullscreen, "IsFullscreen"},
    {241, &SetWindowSize, "SetWindowSize"},
    {242, &SetFullscreen, "SetFullscreen"},
    {243, &SetFlipscreen, "SetFlipscreen"},
    {244, &SetTimePause, "SetTimePause"},
    {245, &ShowMouse, "ShowMouse"},
    {248, &GetTimeCount, "GetTimeCount"},
    {249, &SetCopyright, "SetCopyright"},
    {284, &CheckSystemName, "CheckSystemName"},
    {296, &PluginLoad, "LoadPlugin"},
    {297, &PluginFind, "GetPluginFunction"},
    {300, &PluginCall, "CallPlugin"},
    {302, &CheckFullscreenSize, "CheckFullscreenSize"},
    {352, &SetForceFrame, "SetForceFrame"},
    {353, &GetCurrentFPS, "GetCurrentFPS"},
    {354, &GetCurrentFPS2, "GetCurrentFPS2"},
    {355, &GetWindowSize, "GetWindowSize"},
};

}  // namespace

void HostRegisterBuiltins()
{
    VmRegisterBuiltins(kSlots);
    HostRegisterFileBuiltins();
    HostRegisterPathBuiltins();
    HostRegisterNetBuiltins();
    HostRegisterInputBuiltins();
    HostRegisterTextBuiltins();
    HostRegisterDrawBuiltins();
    HostRegisterAlphaBuiltins();
    HostRegisterAttrBuiltins();
    HostRegisterSpriteBuiltins();
    HostRegisterImageBuiltins();
}

}  // namespace kevra
