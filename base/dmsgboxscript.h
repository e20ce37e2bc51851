// The scripted answers of the message-box test seam (see base/dmsgbox.h):
// reading one answer from the list text, with the answer (IDOK, ...) and type
// (MB_...) values that header gives in both builds.
#ifndef KS_BASE_DMSGBOXSCRIPT_H
#define KS_BASE_DMSGBOXSCRIPT_H

#include <cstdint>

#include "base/dmsgbox.h"

namespace kevra {

// The answer a box of the type gives when it is not scripted: its default
// button (MB_DEFBUTTON1 to 3 of the type's buttons; the first one when the
// type names a button it does not have).
int32_t DMsgBoxDefaultAnswer(uint32_t type);

// Answer number index (from 0) of a comma-separated list: a button name (ok,
// cancel, abort, retry, ignore, yes, no, tryagain, continue; any ASCII case)
// or a decimal number that fits 32 bits, with blanks and tabs around it. A
// null list, a list with fewer entries, and an entry that is empty or neither
// give the type's default answer.
int32_t DMsgBoxScriptedAnswer(const char* list, uint32_t index, uint32_t type);

}  // namespace kevra

#endif
