// The plug-in family: loading plug-ins beside the script, finding and calling
// their functions. It has built-in slots only: plug-ins themselves are the
// host functions' callers.
#include "base/dpath.h"
#include "engine/pluginmanager.h"
#include "engine/scriptname.h"
#include "hostapi/hostslot.h"
#include "hostapi/ks_builtins.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmtask.h"

namespace kevra {

namespace {

void LoadPluginSlot(CVmContext* c)
{
    VmArgText name(c, 1);
    char folder[DPATH_BUFFER];
    EngineScriptFolder(folder, sizeof folder);
    if (!ThePluginManager().Load(folder, name))
        VmBuiltinError(c, "プラグインを読み込めません。");
}
void GetPluginFunctionSlot(CVmContext* c)
{
    VmArgText name(c, 1);
    DRefPtr<CPluginFunction> function = ThePluginManager().FindFunction(name);
    if (!function) {
        VmBuiltinError(c, "プラグイン関数が見つかりません。");
        return;
    }
    VmResult(c)->SetObject(DRefPtr<DObject>(function), VALUE_PLUGIN, VmDestroyFunctionOf(VALUE_PLUGIN));
}
void CallPluginSlot(CVmContext*)
{
    // A local reference keeps the function alive for the call even if the
    // plug-in's work drops the register.
    DRefPtr<CPluginFunction> function = HostCurrent<CPluginFunction>(VALUE_PLUGIN);
    if (function && !function->Call(0))
        VmRequestExit();
}

const VmBuiltinSlot kSlots[] = {
    {296, &LoadPluginSlot, "LoadPlugin"},
    {297, &GetPluginFunctionSlot, "GetPluginFunction"},
    {300, &CallPluginSlot, "CallPlugin"},
};

}  // namespace

void HostRegisterPluginBuiltins() { VmRegisterBuiltins(kSlots); }

}  // namespace kevra
