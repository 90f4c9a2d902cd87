/*
 * Holds the cross-sections that add buffers until attach can place them at known station
 * positions. attach looks up each station, marks passage ends at the start, at gaps and at the
 * end, appends the sections, clears the buffer and rebuilds the walls.
 */
#include "model/SurveySections.h"

#include "model/SurvexImage.h"

namespace {

// A reading not taken (negative) draws as none.
float reading(double metres) { return metres > 0 ? static_cast<float>(metres) : 0.0f; }

void endPassage(PassageWalls& walls) {
    if (!walls.sections.empty()) walls.sections.back().flags |= kSectionEndsPassage;
}

}  // namespace

void SectionCollector::add(const std::string& station, const double lrud[4], int flags) {
    pending_.push_back({station,
                        {reading(lrud[0]), reading(lrud[1]), reading(lrud[2]), reading(lrud[3])},
                        (flags & kXsectEnd) != 0});
}

void SectionCollector::attach(const std::map<std::string, velGenericPoint>& stations,
                              PassageWalls& walls) {
    if (pending_.empty()) return;
    // Ending the last section already in walls keeps a passage from an earlier file from joining
    // the first new section.
    endPassage(walls);
    walls.sections.reserve(walls.sections.size() + pending_.size());
    for (const Pending& p : pending_) {
        const auto at = stations.find(p.station);
        if (at == stations.end()) {
            // Marking the previous section as an end keeps the walls from bridging the unplaced
            // station.
            endPassage(walls);
            continue;
        }
        const velGenericPoint& s = at->second;
        walls.sections.push_back({s.x, s.y, s.z, p.lrud[0], p.lrud[1], p.lrud[2], p.lrud[3],
                                  p.ends ? kSectionEndsPassage : 0u});
    }
    endPassage(walls);
    pending_.clear();
    buildPassageWalls(walls);
}
