/*
 * Each name is appended to one shared text and its record keeps offset and length, so records stay
 * fixed-size and name() slices the text back. Removing repeats reorders only the records; the text
 * still holds every name appended.
 */
#include "model/Stations.h"

#include <algorithm>
#include <numeric>

void StationTable::add(std::string_view name, const velGenericPoint& at, uint32_t flags) {
    const auto start = static_cast<uint32_t>(names_.size());
    names_.append(name);
    records_.push_back({at.x, at.y, at.z, start, static_cast<uint32_t>(name.size()), flags});
}

void StationTable::dropRepeats() {
    const auto count = static_cast<uint32_t>(records_.size());
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    auto nameAt = [this](uint32_t i) { return name(records_[i]); };
    // By name, and among equal names in table order.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return nameAt(a) < nameAt(b); });
    constexpr uint32_t kDropped = ~0u;
    std::vector<uint32_t> source(count, kDropped);  // what each place keeps
    for (uint32_t i = 0; i < count;) {
        uint32_t end = i + 1;
        while (end < count && nameAt(order[end]) == nameAt(order[i])) ++end;
        // The group's first entry is the name's earliest record; its place keeps the data of the
        // group's last, latest added record, so records A, B, A give A with the third record's
        // data, then B.
        source[order[i]] = order[end - 1];
        i = end;
    }
    std::vector<StationRecord> kept;
    kept.reserve(count);
    for (uint32_t from : source)
        if (from != kDropped) kept.push_back(records_[from]);
    records_.swap(kept);
}

void StationTable::clear() {
    records_.clear();
    names_.clear();
    records_.shrink_to_fit();
    names_.shrink_to_fit();
}

void StationTable::moveBy(const double shift[3]) {
    for (StationRecord& s : records_) {
        s.x = static_cast<float>(s.x + shift[0]);
        s.y = static_cast<float>(s.y + shift[1]);
        s.z = static_cast<float>(s.z + shift[2]);
    }
}
