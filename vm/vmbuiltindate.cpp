// The date built-in (260): the local date and time, read once, as integer
// elements of slot 0 used as an array. The clock is replaceable for tests.
#include "vm/vmbuiltin.h"
#include "vm/vmbuiltinlang.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace kevra {

namespace {

void SystemClock(VmLocalTime* t)
{
#ifdef _WIN32
    SYSTEMTIME s;
    GetLocalTime(&s);
    *t = VmLocalTime{s.wYear, s.wMonth, s.wDayOfWeek, s.wDay, s.wHour, s.wMinute, s.wSecond, s.wMilliseconds};
#else
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    *t = VmLocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_wday, local.tm_mday, local.tm_hour,
                     local.tm_min,         local.tm_sec,     static_cast<int32_t>(now.tv_nsec / 1000000)};
#endif
}

VmClockFunction g_clock = SystemClock;

// Elements "year", "month", "week", "day", "hour", "minute", "second" and
// "millisecond", in this order; slot 0 becomes an array unless it is one.
void Date(CVmContext* context)
{
    VmLocalTime t;
    g_clock(&t);
    const struct {
        const char* key;
        int32_t value;
    } fields[] = {{"year", t.year}, {"month", t.month},   {"week", t.week},     {"day", t.day},
                  {"hour", t.hour}, {"minute", t.minute}, {"second", t.second}, {"millisecond", t.millisecond}};
    for (const auto& f : fields)
        VmResult(context)->GetArrayItem(f.key)->SetInt(f.value);
}

}  // namespace

void VmSetClock(VmClockFunction clock) { g_clock = clock ? clock : SystemClock; }

void VmRegisterDateBuiltins() { VmRegisterBuiltin(260, Date, "date"); }

}  // namespace kevra
