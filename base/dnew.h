// The allocation-failure handler installed at start-up.
#ifndef KS_BASE_DNEW_H
#define KS_BASE_DNEW_H

#include <new>

namespace kevra {

// std::bad_alloc whose what() is "bad allocation".
class DBadAlloc : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

// The new handler (std::set_new_handler(DNewHandler)): throws DBadAlloc, so an
// allocation either succeeds or throws and never returns null.
[[noreturn]] void DNewHandler();

}  // namespace kevra

#endif
