#include "base/dnew.h"

namespace kevra {

const char* DBadAlloc::what() const noexcept { return "bad allocation"; }

void _DNewHandler() { throw DBadAlloc(); }

}  // namespace kevra
