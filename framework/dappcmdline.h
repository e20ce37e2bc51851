// Splitting a command line into arguments (portable).
#ifndef KS_FRAMEWORK_DAPPCMDLINE_H
#define KS_FRAMEWORK_DAPPCMDLINE_H

#include <cstdint>

#include "base/dlist.h"

namespace kevra {

// Splits text into arguments and appends each, as a new NUL-terminated
// buffer, to list; returns how many were appended. Blanks and tabs outside
// quotes separate arguments. A quote character opens a quoted run in which
// blanks and tabs are ordinary; the next single quote closes the run but not
// the argument; a run never closed ends with the text. Two quote characters
// in a row give one quote character, inside or outside a run. A Shift-JIS
// lead byte is copied with the byte after it (unless that is the terminator),
// so a trail byte is never taken for a blank, tab or quote. A null text gives
// nothing.
int32_t DappSplitCommandLine(const char* text, DList<char>& list);

}  // namespace kevra

#endif
