// Sound, 3D sound and stream host functions and built-in slots: thin
// wrappers over the engine's Sound unit.
#include <string>

#include "audio/sound/dsnd.h"
#include "engine/soundunit.h"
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

DRefPtr<CSound> SoundOf(ksHandle handle, const char* function)
{
    // Looks up the handle as a sound cell and casts the object to CSound with no further check.
    return HostCellObject(handle, KS_CELL_SOUND, function).StaticCast<CSound>();
}

DRefPtr<CStream> StreamOf(ksHandle handle, const char* function)
{
    // Looks up the handle as a stream cell. A handle of the wrong kind or a stale handle gives the
    // empty reference HostCellObject returns.
    return HostCellObject(handle, KS_CELL_STREAM, function).StaticCast<CStream>();
}

// Narrows the VM's float argument to float, the type every sound and listener setter here takes.
float Arg(CVmContext* c, int32_t n) { return static_cast<float>(VmArgFloat(c, n)); }

void LoadBuiltin(CVmContext* c, bool threeD)
{
    VmArgText name(c, 1);
    // Argument 2 is read only for plain loads, where ksLoadSound calls it voices. A 3D load always
    // passes 0 and leaves argument 2 unread.
    DRefPtr<CSound> sound = SoundLoad(name, threeD ? 0 : VmArgInt(c, 2), threeD);
    if (!sound) {
        // Built whole, whatever the name's length.
        const std::string message = std::string("サウンドファイルを読み込めません。\n\"") + name.Get() + "\"";
        // The message is the fixed prefix followed by the sound name in double quotes.
        VmBuiltinError(c, message.c_str());
        return;
    }
    // The result is tagged VALUE_SOUND with that type's destroy function.
    VmResult(c)->SetObject(DRefPtr<DObject>(sound), VALUE_SOUND, VmDestroyFunctionOf(VALUE_SOUND));
}

void LoadSound(CVmContext* c) { LoadBuiltin(c, false); }
void LoadSound3D(CVmContext* c) { LoadBuiltin(c, true); }

void PlaySoundSlot(CVmContext* c)
{
    // Only bit 0 of argument 1 reaches Play. For example, 3 gives true and 2 gives false.
    if (DRefPtr<CSound> s = HostCurrent<CSound>(VALUE_SOUND))
        s->Play((VmArgInt(c, 1) & 1) != 0);
}

void StopSound(CVmContext*)
{
    if (DRefPtr<CSound> s = HostCurrent<CSound>(VALUE_SOUND))
        s->Stop();
}

void IsSoundPlay(CVmContext* c)
{
    DRefPtr<CSound> s = HostCurrent<CSound>(VALUE_SOUND);
    // Reports 0 when there is no current sound.
    VmResult(c)->SetInt(s && s->IsPlaying() ? 1 : 0);
}

void SetSoundPos(CVmContext* c)
{
    if (DRefPtr<CSound> s = HostCurrent<CSound>(VALUE_SOUND))
        s->SetPosition(Arg(c, 1), Arg(c, 2), Arg(c, 3));
}

void SetSoundVel(CVmContext* c)
{
    if (DRefPtr<CSound> s = HostCurrent<CSound>(VALUE_SOUND))
        s->SetVelocity(Arg(c, 1), Arg(c, 2), Arg(c, 3));
}

void SetSoundCone(CVmContext* c)
{
    // Six float arguments in order. In ksSetSoundCone these are inside, outside, volume and then
    // ox, oy, oz.
    if (DRefPtr<CSound> s = HostCurrent<CSound>(VALUE_SOUND))
        s->SetCone(Arg(c, 1), Arg(c, 2), Arg(c, 3), Arg(c, 4), Arg(c, 5), Arg(c, 6));
}

void SetSoundDistance(CVmContext* c)
{
    // Argument 1 is the minimum distance and argument 2 the maximum, as ksSetSoundDistance names
    // them.
    if (DRefPtr<CSound> s = HostCurrent<CSound>(VALUE_SOUND))
        s->SetDistance(Arg(c, 1), Arg(c, 2));
}

void SetSound3DMode(CVmContext* c)
{
    if (DRefPtr<CSound> s = HostCurrent<CSound>(VALUE_SOUND))
        s->Set3DMode(VmArgInt(c, 1) != 0);
}

// The listener routines go straight to DsndGet and need no current sound.
void ListenerPos(CVmContext* c) { DsndGet().SetListenerPosition(Arg(c, 1), Arg(c, 2), Arg(c, 3)); }
void ListenerVel(CVmContext* c) { DsndGet().SetListenerVelocity(Arg(c, 1), Arg(c, 2), Arg(c, 3)); }
void ListenerDir(CVmContext* c)
{
    // The six values reach SetListenerOrientation in argument order.
    DsndGet().SetListenerOrientation(Arg(c, 1), Arg(c, 2), Arg(c, 3), Arg(c, 4), Arg(c, 5), Arg(c, 6));
}
void DistanceFactor(CVmContext* c) { DsndGet().SetListenerDistanceFactor(Arg(c, 1)); }
void DopplerFactor(CVmContext* c) { DsndGet().SetListenerDopplerFactor(Arg(c, 1)); }
void RolloffFactor(CVmContext* c) { DsndGet().SetListenerRolloffFactor(Arg(c, 1)); }
// Scripts call this separately from the listener setters above. It takes no arguments.
void Commit3D(CVmContext*) { DsndGet().CommitListener(); }

void CreateStream(CVmContext* c)
{
    DRefPtr<CStream> stream = SoundCreateStream();
    // A failed creation raises a built-in error and sets no result.
    if (!stream) {
        VmBuiltinError(c, "ストリームが作成できません。");
        return;
    }
    VmResult(c)->SetObject(DRefPtr<DObject>(stream), VALUE_STREAM, VmDestroyFunctionOf(VALUE_STREAM));
}

void AddStreamList(CVmContext* c)
{
    // With no current stream this returns quietly and raises no error.
    DRefPtr<CStream> stream = HostCurrent<CStream>(VALUE_STREAM);
    if (!stream)
        return;
    VmArgText name(c, 1);
    // Argument 1 is the name, 2 the repeat count, 3 the loop start as a float and 4 the flags,
    // matching ksAddStreamList.
    if (SoundAddStreamList(stream.Get(), name, VmArgInt(c, 2), Arg(c, 3), VmArgInt(c, 4)))
        return;
    // Built only on failure: the prefix followed by the stream name in double quotes.
    const std::string message = std::string("ストリーム再生リストに追加できません。\n\"") + name.Get() + "\"";
    VmBuiltinError(c, message.c_str());
}

void ClearStreamList(CVmContext*)
{
    // Does nothing without a current stream.
    if (DRefPtr<CStream> s = HostCurrent<CStream>(VALUE_STREAM))
        s->ClearList();
}

void PlayStream(CVmContext*)
{
    // Does nothing without a current stream.
    if (DRefPtr<CStream> s = HostCurrent<CStream>(VALUE_STREAM))
        s->Play();
}

void StopStream(CVmContext*)
{
    // Does nothing without a current stream.
    if (DRefPtr<CStream> s = HostCurrent<CStream>(VALUE_STREAM))
        s->Stop();
}

// Sound, 3D sound and stream routines share one table. Each entry carries its own slot number, so
// the numbers are not contiguous.
const VmBuiltinSlot kSlots[] = {
    {162, &LoadSound, "LoadSound"},
    {338, &LoadSound3D, "LoadSound3D"},
    {165, &PlaySoundSlot, "PlaySound"},
    {166, &StopSound, "StopSound"},
    {351, &IsSoundPlay, "IsSoundPlay"},
    {339, &SetSoundPos, "SetSoundPos"},
    {340, &SetSoundVel, "SetSoundVel"},
    {341, &SetSoundCone, "SetSoundCone"},
    {342, &SetSoundDistance, "SetSoundDistance"},
    {343, &SetSound3DMode, "SetSound3DMode"},
    {344, &ListenerPos, "SetSoundListenerPos"},
    {345, &ListenerVel, "SetSoundListenerVel"},
    {346, &ListenerDir, "SetSoundListenerDir"},
    {347, &DistanceFactor, "SetSoundDistanceFactor"},
    {348, &DopplerFactor, "SetSoundDopplerFactor"},
    {349, &RolloffFactor, "SetSoundRolloffFactor"},
    {350, &Commit3D, "CommitSound3D"},
    {205, &CreateStream, "CreateStream"},
    {305, &AddStreamList, "AddStreamList"},
    {306, &ClearStreamList, "ClearStreamList"},
    {307, &PlayStream, "PlayStream"},
    {308, &StopStream, "StopStream"},
};

}  // namespace

void HostRegisterSoundBuiltins()
{
    VmRegisterBuiltins(kSlots);
}

}  // namespace kevra

using namespace kevra;

extern "C" {

ksHandle KSAPI ksLoadSound(const char* name, int32_t voices)
{
    // The result of SoundLoad goes to HostNewCell unchecked. A failed load raises no message here,
    // unlike the LoadSound built-in.
    return HostGuard("ksLoadSound", static_cast<ksHandle>(nullptr),
                     [&] { return HostNewCell(KS_CELL_SOUND, DRefPtr<DObject>(SoundLoad(name, voices, false))); });
}

ksHandle KSAPI ksLoadSound3D(const char* name)
{
    return HostGuard("ksLoadSound3D", static_cast<ksHandle>(nullptr),
                     [&] { return HostNewCell(KS_CELL_SOUND, DRefPtr<DObject>(SoundLoad(name, 0, true))); });
}

void KSAPI ksDestroySound(ksHandle sound)
{
    // Passes the sound kind, so a stream handle is not accepted here.
    HostGuardVoid("ksDestroySound", [&] { HostDestroyCell(sound, KS_CELL_SOUND, "ksDestroySound"); });
}

void KSAPI ksPlaySound(ksHandle sound, int32_t flags)
{
    HostGuardVoid("ksPlaySound", [&] {
        // As in the built-in, only bit 0 of flags is used.
        if (DRefPtr<CSound> s = SoundOf(sound, "ksPlaySound"))
            s->Play((flags & 1) != 0);
    });
}

void KSAPI ksStopSound(ksHandle sound)
{
    HostGuardVoid("ksStopSound", [&] {
        if (DRefPtr<CSound> s = SoundOf(sound, "ksStopSound"))
            s->Stop();
    });
}

int32_t KSAPI ksIsSoundPlay(ksHandle sound)
{
    return HostGuard("ksIsSoundPlay", 0, [&] {
        DRefPtr<CSound> s = SoundOf(sound, "ksIsSoundPlay");
        // Returns 1 only for a resolved sound that is playing.
        return s && s->IsPlaying() ? 1 : 0;
    });
}

void KSAPI ksSetSound3DMode(ksHandle sound, int32_t on)
{
    HostGuardVoid("ksSetSound3DMode", [&] {
        // Any nonzero on enables 3D mode.
        if (DRefPtr<CSound> s = SoundOf(sound, "ksSetSound3DMode"))
            s->Set3DMode(on != 0);
    });
}

void KSAPI ksSetSoundCone(ksHandle sound, float inside, float outside, float volume, float ox, float oy, float oz)
{
    HostGuardVoid("ksSetSoundCone", [&] {
        // The six values go to SetCone in the order received.
        if (DRefPtr<CSound> s = SoundOf(sound, "ksSetSoundCone"))
            s->SetCone(inside, outside, volume, ox, oy, oz);
    });
}

void KSAPI ksSetSoundDistance(ksHandle sound, float minimum, float maximum)
{
    HostGuardVoid("ksSetSoundDistance", [&] {
        if (DRefPtr<CSound> s = SoundOf(sound, "ksSetSoundDistance"))
            s->SetDistance(minimum, maximum);
    });
}

void KSAPI ksSetSoundPos(ksHandle sound, float x, float y, float z)
{
    HostGuardVoid("ksSetSoundPos", [&] {
        if (DRefPtr<CSound> s = SoundOf(sound, "ksSetSoundPos"))
            s->SetPosition(x, y, z);
    });
}

void KSAPI ksSetSoundVel(ksHandle sound, float x, float y, float z)
{
    HostGuardVoid("ksSetSoundVel", [&] {
        if (DRefPtr<CSound> s = SoundOf(sound, "ksSetSoundVel"))
            s->SetVelocity(x, y, z);
    });
}

void KSAPI ksSetSoundDistanceFactor(float factor)
{
    // The factor reaches the listener unchecked. The Doppler and rolloff setters below do the
    // same.
    HostGuardVoid("ksSetSoundDistanceFactor", [&] { DsndGet().SetListenerDistanceFactor(factor); });
}

void KSAPI ksSetSoundDopplerFactor(float factor)
{
    HostGuardVoid("ksSetSoundDopplerFactor", [&] { DsndGet().SetListenerDopplerFactor(factor); });
}

void KSAPI ksSetSoundRolloffFactor(float factor)
{
    HostGuardVoid("ksSetSoundRolloffFactor", [&] { DsndGet().SetListenerRolloffFactor(factor); });
}

void KSAPI ksSetSoundListenerDir(float fx, float fy, float fz, float tx, float ty, float tz)
{
    // The six values go to SetListenerOrientation unchanged.
    HostGuardVoid("ksSetSoundListenerDir", [&] { DsndGet().SetListenerOrientation(fx, fy, fz, tx, ty, tz); });
}

void KSAPI ksSetSoundListenerPos(float x, float y, float z)
{
    HostGuardVoid("ksSetSoundListenerPos", [&] { DsndGet().SetListenerPosition(x, y, z); });
}

void KSAPI ksSetSoundListenerVel(float x, float y, float z)
{
    HostGuardVoid("ksSetSoundListenerVel", [&] { DsndGet().SetListenerVelocity(x, y, z); });
}

// The lambda captures nothing because there are no arguments.
void KSAPI ksCommitSound3D() { HostGuardVoid("ksCommitSound3D", [] { DsndGet().CommitListener(); }); }

ksHandle KSAPI ksCreateStream()
{
    return HostGuard("ksCreateStream", static_cast<ksHandle>(nullptr),
                     [] { return HostNewCell(KS_CELL_STREAM, DRefPtr<DObject>(SoundCreateStream())); });
}

void KSAPI ksDestroyStream(ksHandle stream)
{
    HostGuardVoid("ksDestroyStream", [&] { HostDestroyCell(stream, KS_CELL_STREAM, "ksDestroyStream"); });
}

int32_t KSAPI ksAddStreamList(ksHandle stream, const char* name, int32_t repeat, float loopStart, int32_t flags)
{
    return HostGuard("ksAddStreamList", 0, [&] {
        DRefPtr<CStream> s = StreamOf(stream, "ksAddStreamList");
        // Returns 1 only when the handle resolves and the add succeeds. No message is produced,
        // unlike the AddStreamList built-in.
        return s && SoundAddStreamList(s.Get(), name, repeat, loopStart, flags) ? 1 : 0;
    });
}

void KSAPI ksClearStreamList(ksHandle stream)
{
    HostGuardVoid("ksClearStreamList", [&] {
        // A handle that does not resolve leaves the call doing nothing.
        if (DRefPtr<CStream> s = StreamOf(stream, "ksClearStreamList"))
            s->ClearList();
    });
}

void KSAPI ksPlayStream(ksHandle stream)
{
    HostGuardVoid("ksPlayStream", [&] {
        if (DRefPtr<CStream> s = StreamOf(stream, "ksPlayStream"))
            s->Play();
    });
}

void KSAPI ksStopStream(ksHandle stream)
{
    HostGuardVoid("ksStopStream", [&] {
        if (DRefPtr<CStream> s = StreamOf(stream, "ksStopStream"))
            s->Stop();
    });
}

}  // extern "C"
