// What the engine asks of the host API: every family's built-in slots, in
// one table, and the host's part of the VM unit's start-up, reset and stop.
#include "hostapi/hostregister.h"

#include "engine/inputmanager.h"
#include "hostapi/ks_builtins.h"
#include "hostapi/ks_image.h"
#include "hostapi/ks_text.h"
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinregs.h"
#include "vm/vmvalue.h"

namespace kevra {

namespace {

// Where two families name one slot, the later registration wins; MIDI, sound
// and movies come first, as when their units registered them at start-up.
void (*const kFamilies[])() = {
    &HostRegisterMidiBuiltins,   &HostRegisterSoundBuiltins,  &HostRegisterMovieBuiltins,
    &HostRegisterWindowBuiltins, &HostRegisterSystemBuiltins, &HostRegisterTimeBuiltins,
    &HostRegisterEventBuiltins,  &HostRegisterPluginBuiltins, &HostRegisterFileBuiltins,
    &HostRegisterPathBuiltins,   &HostRegisterNetBuiltins,    &HostRegisterInputBuiltins,
    &HostRegisterTextBuiltins,   &HostRegisterDrawBuiltins,   &HostRegisterAlphaBuiltins,
    &HostRegisterAttrBuiltins,   &HostRegisterSpriteBuiltins, &HostRegisterImageBuiltins,
};

}  // namespace

void HostRegisterBuiltins()
{
    for (void (*registerFamily)() : kFamilies)
        registerFamily();
}

bool HostCreateDefaults()
{
    if (!VmIsTssMode() && !g_imageDisplay.Get().screen)
        return false;
    if (!TheInputManager().IsStarted() || !TheInputManager().GetDevice(0))
        return false;
    // The default text object exists in both modes (the text functions
    // themselves refuse in TSS mode).
    return HostCreateDefaultText();
}

void HostResetRegisters()
{
    HostResetInput();
    HostResetText();
    HostResetImage();
}

void HostReleaseDefaults()
{
    for (int32_t kind : {VALUE_IMAGE, VALUE_INPUT, VALUE_TEXT})
        VmSetCurrentObject(kind, DRefPtr<DObject>());
    HostReleaseDefaultText();
}

}  // namespace kevra
