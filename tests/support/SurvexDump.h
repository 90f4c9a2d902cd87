#pragma once
// Test helpers for centre-line files: running Survex's cavern and dump3d, and reducing
// both dump3d's text and our reader's items to the same comparable form.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "model/SurvexImage.h"

namespace survex_test {

// Legs in file order as "x y z x y z", stations as a set of "x y z [name]", all in
// metres with two decimals as dump3d prints them.
struct CentreLine {
    std::vector<std::string> legs;
    std::vector<int> legKinds;  // per leg: the surface, duplicate and splay flag bits
    std::set<std::string> stations;
    // Cross-sections in file order as "l r u d [name]", each passage followed by "END".
    std::vector<std::string> xsects;
    int version = 0;
    bool failed = false;
    int errorCode = 0;
};

inline std::string fmt(double x, double y, double z) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f", x, y, z);
    return buf;
}

inline std::string lrud(const double v[4]) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%.2f %.2f %.2f %.2f", v[0], v[1], v[2], v[3]);
    return buf;
}

inline std::string runCommand(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

inline bool haveSurvex() {
    return std::system("cavern --version >/dev/null 2>&1") == 0 &&
           std::system("dump3d --version >/dev/null 2>&1") == 0;
}

// Makes `out` from `svx` with cavern, in .3d version `version`. True on success.
inline bool runCavern(const std::string& svx, const std::string& out, int version) {
    std::string cmd = "cavern -s -q -q -v " + std::to_string(version) + " -o '" + out + "' '" +
                      svx + "' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 && std::filesystem::exists(out);
}

// Puts a loop-closure error record (code 0x22, five 32-bit numbers) at the start and at the
// end of the items of a binary .3d file of version 3 to 7, as some cavern versions write
// them. True on success.
inline bool addErrorRecords(const std::string& path) {
    std::string bytes;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return false;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    size_t at = 0;
    for (int line = 0; line < 4 && at != std::string::npos; ++line) {
        at = bytes.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos || bytes.size() <= at) return false;
    const std::string record("\x22\x03\0\0\0\xca\x08\0\0\x0c\0\0\0\x0a\0\0\0\x05\0\0\0", 21);
    bytes.insert(bytes.size() - 1, record);
    bytes.insert(at, record);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The leg flags dump3d names after a leg's survey ("[name] STYLE=NORMAL SURFACE ...").
inline int dumpLegKinds(const std::string& line) {
    const size_t close = line.rfind(']');
    const std::string tail = close == std::string::npos ? line : line.substr(close);
    int kinds = 0;
    if (tail.find(" SURFACE") != std::string::npos) kinds |= kLegSurface;
    if (tail.find(" DUPLICATE") != std::string::npos) kinds |= kLegDuplicate;
    if (tail.find(" SPLAY") != std::string::npos) kinds |= kLegSplay;
    return kinds;
}

inline CentreLine parseDump(const std::string& text) {
    CentreLine c;
    std::string current;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        double v[6];
        if (line.rfind("VERSION ", 0) == 0) {
            c.version = std::atoi(line.c_str() + 8);
        } else if (line.rfind("MOVE ", 0) == 0 &&
                   std::sscanf(line.c_str() + 5, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3) {
            current = fmt(v[0], v[1], v[2]);
        } else if (line.rfind("LINE ", 0) == 0 &&
                   std::sscanf(line.c_str() + 5, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3) {
            std::string to = fmt(v[0], v[1], v[2]);
            c.legs.push_back(current + " " + to);
            c.legKinds.push_back(dumpLegKinds(line));
            current = to;
        } else if (line.rfind("LEG ", 0) == 0 &&
                   std::sscanf(line.c_str() + 4, "%lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2],
                               &v[3], &v[4], &v[5]) == 6) {
            c.legs.push_back(fmt(v[0], v[1], v[2]) + " " + fmt(v[3], v[4], v[5]));
            c.legKinds.push_back(dumpLegKinds(line));
        } else if (line.rfind("XSECT ", 0) == 0 && std::sscanf(line.c_str() + 6, "%lf %lf %lf %lf",
                                                               &v[0], &v[1], &v[2], &v[3]) == 4) {
            size_t open = line.find('[');
            size_t close = line.find(']', open);
            c.xsects.push_back(lrud(v) + " " + line.substr(open, close - open + 1));
        } else if (line == "XSECT_END") {
            c.xsects.push_back("END");
        } else if (line.rfind("NODE ", 0) == 0 &&
                   std::sscanf(line.c_str() + 5, "%lf %lf %lf", &v[0], &v[1], &v[2]) == 3) {
            size_t open = line.find('[');
            size_t close = line.rfind(']');
            c.stations.insert(fmt(v[0], v[1], v[2]) + " " + line.substr(open, close - open + 1));
        }
    }
    return c;
}

inline CentreLine dumpWithDump3d(const std::string& path) {
    return parseDump(runCommand("dump3d '" + path + "' 2>/dev/null"));
}

// Everything our reader delivers for a file, in the same form.
inline CentreLine readWithOurs(const std::string& path) {
    CentreLine c;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        c.failed = true;
        c.errorCode = ImgFileNotFound;
        return c;
    }
    int code = 0;
    SurvexImage* image = openImage(f, std::fclose, path.c_str(), &code);
    if (!image) {
        c.failed = true;
        c.errorCode = code;
        return c;
    }
    c.version = image->version;
    std::string current;
    ImagePoint p;
    while (true) {
        int item = readItem(image, &p);
        if (item == ImgStop) break;
        if (item == ImgBad) {
            c.failed = true;
            c.errorCode = image->errorCode;
            break;
        }
        std::string at = fmt(p.x, p.y, p.z);
        if (item == ImgMove) current = at;
        if (item == ImgLine) {
            c.legs.push_back(current + " " + at);
            c.legKinds.push_back(image->flags & (kLegSurface | kLegDuplicate | kLegSplay));
            current = at;
        }
        if (item == ImgLabel) c.stations.insert(at + " [" + image->label + "]");
        if (item == ImgXsect) {
            const double* d = image->lrud;
            c.xsects.push_back(lrud(d) + " [" + image->label + "]");
            if (image->flags & kXsectEnd) c.xsects.push_back("END");
        }
    }
    closeImage(image);
    return c;
}

}  // namespace survex_test
