// Net host functions and built-in slots over the Net unit's connections.
#include "engine/netmanager.h"

#include <cstring>

#include "hostapi/hostcell.h"
#include "hostapi/hostguard.h"
#include "hostapi/hostslot.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_hostapi.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

namespace kevra {

namespace {

// The routines behind both the host functions and the built-ins; each gives
// an empty reference when no connection object could be set up.
DRefPtr<CNet> NetConnect(const char* host, int32_t port, bool wait)
{
    // A null host is passed on as an empty string, so the manager never gets a null pointer. The
    // wait flag goes through unchanged.
    return TheNetManager().Connect(host ? host : "", port, wait);
}

DRefPtr<CNet> NetBind(int32_t port, int32_t backlog)
{
    // The port and backlog reach Bind unchecked. Range handling is the manager's.
    return TheNetManager().Bind(port, backlog);
}

DRefPtr<CNet> NetAccept(CNet* listener, bool wait)
{
    // The caller must pass a live listener. Both callers obtain it from an existing reference
    // first, and skip this call when there is none.
    return TheNetManager().Accept(listener, wait);
}

// The live connection behind a handle, or empty (logged).
DRefPtr<CNet> NetOf(ksHandle handle, const char* function)
{
    // HostCellObject selects the cell by the net kind, and the result is cast to CNet with no
    // further runtime check.
    return HostCellObject(handle, KS_CELL_NET, function).StaticCast<CNet>();
}

ksHandle NewNetCell(const DRefPtr<CNet>& net)
{
    // ksConnectNet, ksBindNet and ksAcceptNet hand their results here unchecked. An empty
    // reference therefore reaches HostNewCell, and what handle comes back in that case is
    // HostNewCell's choice.
    return HostNewCell(KS_CELL_NET, DRefPtr<DObject>(net));
}

// The VM's current connection, or empty.
DRefPtr<CNet> Current() { return HostCurrent<CNet>(VALUE_NET); }

void SetNetValue(CValue* value, const DRefPtr<CNet>& net)
{
    // The value is tagged VALUE_NET and carries that type's destroy function, so the VM knows how
    // to release the connection it now holds.
    value->SetObject(DRefPtr<DObject>(net), VALUE_NET, VmDestroyFunctionOf(VALUE_NET));
}

void ConnectNet(CVmContext* c)
{
    // Argument 1 is the host, argument 2 the port and argument 3 the wait flag. Any nonzero wait
    // value counts as true.
    VmArgText host(c, 1);
    const int32_t port = VmArgInt(c, 2);
    const bool wait = VmArgInt(c, 3) != 0;
    DRefPtr<CNet> net = NetConnect(host, port, wait);
    // On failure a built-in error is raised and the result value is left as it was.
    if (!net) {
        VmBuiltinError(c, "ネット接続ができません");
        return;
    }
    SetNetValue(VmResult(c), net);
}

void IsConnect(CVmContext* c)
{
    DRefPtr<CNet> net = Current();
    // With no current connection this reports 0, the same as a connection that is not connected.
    VmResult(c)->SetInt(net && net->IsConnect() ? 1 : 0);
}

void IsError(CVmContext* c)
{
    DRefPtr<CNet> net = Current();
    // The default here is the opposite of the other queries: a missing connection reports 1. A
    // script that polls for errors therefore treats "no connection" as failed.
    VmResult(c)->SetInt(!net || net->IsError() ? 1 : 0);
}

// A variable left alone when nothing arrived.
void RecvNumber(CVmContext* c) { HostReadArg<int32_t>(c, Current(), &CNet::RecvData); }
// Works like RecvNumber but reads a float. HostReadArg calls CNet::RecvData and fills the variable
// argument.
void RecvFloat(CVmContext* c) { HostReadArg<float>(c, Current(), &CNet::RecvData); }

void RecvString(CVmContext* c)
{
    DRefPtr<CNet> net = Current();  // keeps the line's buffer alive
    // Gives HostTextArg a null pointer when there is no current connection. Otherwise the pointer
    // points into the connection's buffer, which net keeps alive for this call.
    HostTextArg(c, net ? net->RecvString() : nullptr);
}

// HostWriteArg gets the current connection, which may be empty, and sends the integer argument
// through CNet::SendData.
void SendNumber(CVmContext* c) { HostWriteArg<int32_t>(c, Current(), &CNet::SendData); }
void SendFloat(CVmContext* c) { HostWriteArg<float>(c, Current(), &CNet::SendData); }

void SendString(CVmContext* c)
{
    DRefPtr<CNet> net = Current();
    VmArgText text(c, 1);
    // The result is 1 only when there is a current connection and SendString reports success.
    // Otherwise it is 0.
    VmResult(c)->SetInt(net && net->SendString(text) ? 1 : 0);
}

void SetModeWait(CVmContext* c)
{
    // Does nothing without a current connection. Any nonzero argument 1 turns wait mode on.
    if (DRefPtr<CNet> net = Current())
        net->SetWaitMode(VmArgInt(c, 1) != 0);
}

void BindNet(CVmContext* c)
{
    const int32_t port = VmArgInt(c, 1);
    const int32_t backlog = VmArgInt(c, 2);
    // Argument 1 is the port and argument 2 the backlog, passed to Bind as given.
    DRefPtr<CNet> net = NetBind(port, backlog);
    // A failed bind raises a built-in error and sets no result.
    if (!net) {
        VmBuiltinError(c, "受信待ちできません。\nそのポートはすでに使われています。");
        return;
    }
    SetNetValue(VmResult(c), net);
}

void AcceptNet(CVmContext* c)
{
    // The listener is the VM's current connection, not an argument. Argument 2 is the wait flag.
    DRefPtr<CNet> listener = Current();
    const bool wait = VmArgInt(c, 2) != 0;
    // With no current connection no accept is attempted, and the result falls through to 0.
    DRefPtr<CNet> net = listener ? NetAccept(listener.Get(), wait) : DRefPtr<CNet>();
    // The accepted connection is written into the variable at argument 1. The result holds only a
    // 1 or 0 success flag, and argument 1 is left alone on failure.
    if (net)
        SetNetValue(c->GetArg(1), net);
    VmResult(c)->SetInt(net ? 1 : 0);
}

void IsAccept(CVmContext* c)
{
    DRefPtr<CNet> net = Current();
    // Reports 0 when there is no current connection.
    VmResult(c)->SetInt(net && net->IsAccept() ? 1 : 0);
}

// Each entry pairs a slot number with its routine and the name scripts use. VmRegisterBuiltins
// takes the whole array.
const VmBuiltinSlot kSlots[] = {
    // Slots 219 and 220 (get and select the current connection) are the register's own.
    {218, &ConnectNet, "ConnectNet"},
    {221, &IsConnect, "IsNetConnect"},
    {222, &IsError, "IsNetError"},
    {223, &RecvNumber, "RecvNetNumber"},
    {224, &RecvFloat, "RecvNetFloat"},
    {225, &RecvString, "RecvNetString"},
    {226, &SendNumber, "SendNetNumber"},
    {227, &SendFloat, "SendNetFloat"},
    {228, &SendString, "SendNetString"},
    {229, &SetModeWait, "SetNetModeWait"},
    {231, &BindNet, "BindNet"},
    {232, &AcceptNet, "AcceptNet"},
    {233, &IsAccept, "IsNetAccept"},
};

}  // namespace

void HostRegisterNetBuiltins()
{
    VmRegisterBuiltins(kSlots);
}

}  // namespace kevra

using namespace kevra;

extern "C" {

ksHandle KSAPI ksConnectNet(const char* host, int32_t port, int32_t wait)
{
    // Any nonzero wait asks to wait. nullptr is the handle HostGuard falls back to.
    return HostGuard("ksConnectNet", static_cast<ksHandle>(nullptr),
                     [&] { return NewNetCell(NetConnect(host, port, wait != 0)); });
}

ksHandle KSAPI ksBindNet(int32_t port, int32_t backlog)
{
    return HostGuard("ksBindNet", static_cast<ksHandle>(nullptr),
                     [&] { return NewNetCell(NetBind(port, backlog)); });
}

ksHandle KSAPI ksAcceptNet(ksHandle listener, int32_t wait)
{
    return HostGuard("ksAcceptNet", static_cast<ksHandle>(nullptr), [&]() -> ksHandle {
        DRefPtr<CNet> l = NetOf(listener, "ksAcceptNet");
        // If the listener handle does not resolve, no accept is attempted and a null handle is
        // returned.
        return l ? NewNetCell(NetAccept(l.Get(), wait != 0)) : nullptr;
    });
}

void KSAPI ksDestroyNet(ksHandle net)
{
    // Passes the handle and the expected cell kind to HostDestroyCell, the same kind used to look
    // the cell up.
    HostGuardVoid("ksDestroyNet", [&] { HostDestroyCell(net, KS_CELL_NET, "ksDestroyNet"); });
}

int32_t KSAPI ksSendNetString(ksHandle net, const char* text)
{
    return HostGuard("ksSendNetString", 0, [&] {
        DRefPtr<CNet> n = NetOf(net, "ksSendNetString");
        // Returns 1 only when the handle resolves and SendString succeeds.
        return n && n->SendString(text) ? 1 : 0;
    });
}

int32_t KSAPI ksSendNetNumber(ksHandle net, int32_t value)
{
    return HostGuard("ksSendNetNumber", 0, [&] {
        // HostWriteValue receives the value, the connection (empty for a bad handle) and the
        // member to call, and produces the 1 or 0 result.
        return HostWriteValue(value, NetOf(net, "ksSendNetNumber"), &CNet::SendData);
    });
}

int32_t KSAPI ksSendNetFloat(ksHandle net, float value)
{
    return HostGuard("ksSendNetFloat", 0, [&] {
        return HostWriteValue(value, NetOf(net, "ksSendNetFloat"), &CNet::SendData);
    });
}

int32_t KSAPI ksSendNetData(ksHandle net, const void* bytes, int32_t count)
{
    return HostGuard("ksSendNetData", 0, [&] {
        DRefPtr<CNet> n = NetOf(net, "ksSendNetData");
        // Refuses a negative count and a null buffer with a positive count. A count of 0 with a
        // null buffer still reaches SendData, for example SendData(nullptr, 0).
        if (!n || count < 0 || (count > 0 && !bytes))
            return 0;
        return n->SendData(bytes, count) ? 1 : 0;
    });
}

char* KSAPI ksRecvNetString(ksHandle net)
{
    return HostGuard("ksRecvNetString", static_cast<char*>(nullptr), [&]() -> char* {
        // The cell keeps the connection, and so the line in its buffer, alive.
        DRefPtr<CNet> n = NetOf(net, "ksRecvNetString");
        // The const_cast only fits the C signature. The pointer still refers to the connection's
        // own buffer. A handle that does not resolve gives null.
        return n ? const_cast<char*>(n->RecvString()) : nullptr;
    });
}

int32_t KSAPI ksRecvNetNumber(int32_t* out, ksHandle net)
{
    return HostGuard("ksRecvNetNumber", 0, [&] {
        // The output pointer comes first, then the handle, matching the C signature. HostReadOut
        // decides the result from RecvData.
        return HostReadOut(out, NetOf(net, "ksRecvNetNumber"), &CNet::RecvData);
    });
}

int32_t KSAPI ksRecvNetFloat(float* out, ksHandle net)
{
    return HostGuard("ksRecvNetFloat", 0, [&] {
        return HostReadOut(out, NetOf(net, "ksRecvNetFloat"), &CNet::RecvData);
    });
}

int32_t KSAPI ksRecvNetData(void* out, int32_t count, ksHandle net)
{
    return HostGuard("ksRecvNetData", 0, [&] {
        DRefPtr<CNet> n = NetOf(net, "ksRecvNetData");
        // Applies the same argument checks as ksSendNetData before reading into out.
        if (!n || count < 0 || (count > 0 && !out))
            return 0;
        return n->RecvData(out, count) ? 1 : 0;
    });
}

void KSAPI ksSetNetModeWait(ksHandle net, int32_t on)
{
    HostGuardVoid("ksSetNetModeWait", [&] {
        // A handle that does not resolve leaves the call doing nothing.
        if (DRefPtr<CNet> n = NetOf(net, "ksSetNetModeWait"))
            n->SetWaitMode(on != 0);
    });
}

int32_t KSAPI ksIsNetError(ksHandle net)
{
    // Both the guard's fallback and a handle that does not resolve give 1, which is a reported
    // error. The other ks queries fall back to 0.
    return HostGuard("ksIsNetError", 1, [&] {
        DRefPtr<CNet> n = NetOf(net, "ksIsNetError");
        return !n || n->IsError() ? 1 : 0;
    });
}

int32_t KSAPI ksIsNetAccept(ksHandle net)
{
    return HostGuard("ksIsNetAccept", 0, [&] {
        DRefPtr<CNet> n = NetOf(net, "ksIsNetAccept");
        // Returns 1 only for a resolved handle whose IsAccept is true.
        return n && n->IsAccept() ? 1 : 0;
    });
}

int32_t KSAPI ksIsNetConnect(ksHandle net)
{
    return HostGuard("ksIsNetConnect", 0, [&] {
        DRefPtr<CNet> n = NetOf(net, "ksIsNetConnect");
        // Returns 1 only for a resolved handle whose IsConnect is true.
        return n && n->IsConnect() ? 1 : 0;
    });
}

}  // extern "C"
