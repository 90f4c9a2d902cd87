#pragma once
// The named stations of a centre line as its file gives them: a flat array of fixed-size
// records and one block of name text. Station labels are drawn from it. Saved points,
// which start as the same names but are the user's to edit, are kept apart.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/ModelTypes.h"

struct StationRecord {
    float x, y, z;  // model coordinates, as the vertices
    uint32_t nameStart;
    uint32_t nameLength;
    uint32_t flags;  // the file's station flags (surface, underground, entrance, ...)
};
static_assert(sizeof(StationRecord) == 24, "StationRecord is 24 bytes");

class StationTable {
public:
    void add(std::string_view name, const velGenericPoint& at, uint32_t flags);
    // Keeps one record per name, the last one added (as a saved point of that name is
    // replaced), in the order the names first came.
    void dropRepeats();
    void clear();
    // Adds the shift to every position (in double, then rounded), as when the model's
    // origin moves by minus the shift.
    void moveBy(const double shift[3]);

    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const StationRecord& operator[](size_t i) const { return records_[i]; }
    const StationRecord* data() const { return records_.data(); }
    std::string_view name(const StationRecord& s) const {
        return std::string_view(names_).substr(s.nameStart, s.nameLength);
    }

private:
    std::vector<StationRecord> records_;
    std::string names_;
};
