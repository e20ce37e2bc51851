// Which families of host functions the engine defines and exports. A family
// that gets built switches its line from LATER to BUILT; the export
// definitions, the export test and the bind test follow from this list.
#ifndef KS_HOSTAPI_KS_HOSTAPI_FAMILIES_H
#define KS_HOSTAPI_KS_HOSTAPI_FAMILIES_H

#define KS_FAMILY_window BUILT
#define KS_FAMILY_system BUILT
#define KS_FAMILY_time BUILT
#define KS_FAMILY_event BUILT
#define KS_FAMILY_input BUILT
#define KS_FAMILY_net BUILT
#define KS_FAMILY_file BUILT
#define KS_FAMILY_path BUILT
#define KS_FAMILY_image BUILT
#define KS_FAMILY_draw BUILT
#define KS_FAMILY_alpha BUILT
#define KS_FAMILY_attr BUILT
#define KS_FAMILY_sprite BUILT
#define KS_FAMILY_tss BUILT
#define KS_FAMILY_text BUILT
#define KS_FAMILY_sound BUILT
#define KS_FAMILY_stream BUILT
#define KS_FAMILY_midi BUILT
#define KS_FAMILY_movie BUILT

// KS_IF_BUILT(family, x) expands to x for a built family, to nothing otherwise.
#define KS_CAT_(a, b) a##b
#define KS_CAT(a, b) KS_CAT_(a, b)
#define KS_IF_BUILT_BUILT(x) x
#define KS_IF_BUILT_LATER(x)
#define KS_IF_BUILT(family, x) KS_CAT(KS_IF_BUILT_, KS_CAT(KS_FAMILY_, family))(x)
// 1 for a built family, 0 otherwise.
#define KS_IS_BUILT_BUILT 1
#define KS_IS_BUILT_LATER 0
#define KS_IS_BUILT(family) KS_CAT(KS_IS_BUILT_, KS_CAT(KS_FAMILY_, family))

#endif
