// A seam: one table of functions through which a unit serves others, filled
// by the unit when it starts and cleared when it stops.
//
// Every seam of the engine has this one form. The table is a plain struct of
// function pointers (and, where a unit hands over objects, the references to
// them), all null by default. The serving unit holds its own filled table and
// puts it in place with Set(&table) at start-up and Set(nullptr) at shut-down;
// a test puts a table of stand-ins in its place the same way. The callers read
// the table with Get() and do nothing (or report failure) for a null entry, so
// nobody needs to know which unit, if any, serves.
#ifndef KS_BASE_DSEAM_H
#define KS_BASE_DSEAM_H

namespace kevra {

template <class Table>
class DSeam {
public:
    // Copies the table in; null clears every entry.
    void Set(const Table* table) { table_ = table ? *table : Table(); }
    const Table& Get() const { return table_; }

private:
    Table table_;
};

}  // namespace kevra

#endif
