// Reading a counted list of timed records from a property file, in time order.
#pragma once

#include <algorithm>
#include <cstdint>

#include "game/frame/prp.h"

namespace kevra {

// Reads the count (each record at least minBytes of the file), creates the
// array and reads each record with readOne(file, record), then sorts by
// time; records of equal time keep their file order.
template <class Array, class ReadOne>
void ReadTimedList(const CFileRef& file, int64_t minBytes, uint32_t& count, Array& records, ReadOne readOne)
{
    count = prpReadCount(file, minBytes);
    records.Create(count);
    for (uint32_t i = 0; i < count; ++i)
        readOne(file, records[i]);
    std::stable_sort(records.Get(), records.Get() + count,
                     [](const auto& a, const auto& b) { return a.time < b.time; });
}

}  // namespace kevra
