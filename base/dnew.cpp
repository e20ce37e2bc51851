/*
 * Defines DBadAlloc's message and the new handler that throws it.
 */
#include "base/dnew.h"

namespace kevra {

const char* DBadAlloc::what() const noexcept { return "bad allocation"; }

void DNewHandler() { throw DBadAlloc(); }

}  // namespace kevra
