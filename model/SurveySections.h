#pragma once
// The cross-sections of a centre-line file as its reader meets them. A cross-section
// names its station, whose position may come later in the file, so they are attached
// to the stations once the whole file has been read.
#include <map>
#include <string>
#include <vector>

#include "model/ModelTypes.h"
#include "model/PassageWalls.h"

class SectionCollector {
public:
    // lrud: left, right, up, down in metres, negative where not measured; flags as the
    // reader gives them (kXsectEnd ends a passage).
    void add(const std::string& station, const double lrud[4], int flags);
    // Appends the sections to walls, at the stations' positions in `stations`, and
    // rebuilds the mesh. A section whose station is unknown is left out and ends its
    // passage; the sections of an earlier file never join these.
    void attach(const std::map<std::string, velGenericPoint>& stations, PassageWalls& walls);

private:
    struct Pending {
        std::string station;
        float lrud[4];
        bool ends;
    };
    std::vector<Pending> pending_;
};
