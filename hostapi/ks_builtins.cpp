// The registration of every host family's built-in slots, in one table.
#include "hostapi/ks_builtins.h"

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

}  // namespace kevra
