// Runs of dirty cells: how the 2D screen turns the compositor's dirty map
// (columns × rows bytes, row by row, non-zero = changed) into rectangles to
// present. Consecutive dirty cells of one row become one rectangle; every
// rectangle is whole cells, also where it reaches past the screen's edge (the
// device clips).
#ifndef KS_GRAPHICS_DSCREENRUNS_H
#define KS_GRAPHICS_DSCREENRUNS_H

#include <cstdint>

namespace kevra {

// Calls present(x, y, width, height) for every run, top row first, left to
// right. Nothing for a null map or a grid without cells.
template <class Present>
void DScreenForEachRun(const uint8_t* map, int32_t columns, int32_t rows, int32_t cellSize,
                       Present present) {
    if (!map || columns <= 0 || rows <= 0 || cellSize <= 0)
        return;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = map + static_cast<int64_t>(r) * columns;
        int32_t c = 0;
        while (c < columns) {
            if (!row[c]) {
                ++c;
                continue;
            }
            const int32_t start = c;
            while (c < columns && row[c])
                ++c;
            present(start * cellSize, r * cellSize, (c - start) * cellSize, cellSize);
        }
    }
}

}  // namespace kevra

#endif
