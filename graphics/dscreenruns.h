// Runs of dirty cells: the one walk that turns a compositor's dirty map
// (columns × rows bytes, row by row, non-zero = changed) into rectangles.
// Consecutive dirty cells of one row become one rectangle. The 2D screen
// presents whole cells, also where they reach past the screen's edge (the
// device clips); the sprite screen cuts them to its target.
#ifndef KS_GRAPHICS_DSCREENRUNS_H
#define KS_GRAPHICS_DSCREENRUNS_H

#include <cstdint>

namespace kevra {

// Calls present(x, y, width, height) for every run, top row first, left to
// right. Without limits the runs are whole cells; with them they are cut to
// the first limitWidth columns and limitHeight rows of pixels, and a run left
// empty by the cut is not reported. Nothing for a null map or a grid without
// cells.
template <class Present>
void DScreenForEachRun(const uint8_t* map, int32_t columns, int32_t rows, int32_t cellSize,
                       Present present, int32_t limitWidth = INT32_MAX,
                       int32_t limitHeight = INT32_MAX) {
    if (!map || columns <= 0 || rows <= 0 || cellSize <= 0)
        return;
    const int64_t c = cellSize;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = map + static_cast<int64_t>(r) * columns;
        const int64_t y = r * c;
        const int64_t bottom = (y + c < limitHeight) ? y + c : limitHeight;
        int32_t col = 0;
        while (col < columns) {
            if (!row[col]) {
                ++col;
                continue;
            }
            const int32_t start = col;
            while (col < columns && row[col])
                ++col;
            const int64_t x = start * c;
            const int64_t right = (col * c < limitWidth) ? col * c : limitWidth;
            if (right > x && bottom > y)
                present(static_cast<int32_t>(x), static_cast<int32_t>(y),
                        static_cast<int32_t>(right - x), static_cast<int32_t>(bottom - y));
        }
    }
}

}  // namespace kevra

#endif
