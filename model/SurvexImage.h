#pragma once
// Reader of survey centre-line files: Survex 3D image files (text v0.01, binary Bv0.01 and
// versions 2 to 8), Survex position lists, Compass plot files and CMAP data. It turns a
// file into a stream of items: moves, lines, labelled stations and others.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

enum ImageItem : int {
    ImgStop = -1,
    ImgBad = -2,  // an error; SurvexImage::errorCode says which
    ImgMove = 0,
    ImgLine = 1,
    ImgCross = 2,
    ImgLabel = 3,
    ImgXsect = 4,
    ImgXsectEnd = 5,
    ImgErrorInfo = 6,
    ImgDate = 7,
};

enum ImageError : int {
    ImgFileNotFound = 1,
    ImgOutOfMemory = 2,
    ImgBadFormat = 4,  // also an unexpected end of the data
    ImgReadError = 6,
    ImgTooNew = 8,
};

// Version numbers kept for the forms that are not Survex 3D files.
constexpr int kImgVersionPosList = -1;
constexpr int kImgVersionCompass = -2;
constexpr int kImgVersionCmapStations = -3;
constexpr int kImgVersionCmapShots = -4;

// Leg flags (of a line) and station flags (of a label), as the binary versions store them.
constexpr int kLegSurface = 0x01, kLegDuplicate = 0x02, kLegSplay = 0x04;
constexpr int kStationSurface = 0x01, kStationUnderground = 0x02, kStationEntrance = 0x04,
              kStationExported = 0x08, kStationFixed = 0x10, kStationAnonymous = 0x20,
              kStationWall = 0x40;
// Cross-section flag: the last cross-section of a passage.
constexpr int kXsectEnd = 0x01;

struct ImagePoint {
    double x, y, z;  // east, north, up, metres
};

using ImageCloser = int (*)(FILE*);

struct SurvexImage {
    // What the file says about itself.
    int version = 0;
    std::string title;         // without a trailing " (extended)"
    bool extended = false;     // the survey is an extended elevation
    std::string dateText;      // the date line as written (after '@' for numeric dates)
    int64_t dateSeconds = -1;  // seconds since 1970, -1 when unknown
    std::string coordinateSystem;
    char separator = '.';  // between the survey levels of a station name (version 8 says)

    // The last item read: a station's full name (labels), the survey of a leg (lines of
    // the versions that carry one), the flags of legs and stations.
    std::string label;
    int flags = 0;
    int errorCode = 0;
    // A cross-section (versions 5 on) at the station `label`: left, right, up and down in
    // metres, negative where the survey has no reading.
    double lrud[4] = {0, 0, 0, 0};

    // Internal reading state.
    FILE* file = nullptr;
    ImageCloser closeFunction = nullptr;
    std::string displayName;
    std::vector<uint8_t> data;
    size_t pos = 0;
    ImagePoint current{0, 0, 0};
    std::string labelBuffer;  // versions 3 to 8 change the current name piece by piece
    int style = -1;           // version 8 leg style, unknown until the first style item
    bool ended = false;
    struct Pending {
        int code;
        ImagePoint point;
        std::string label;
        int flags;
    };
    std::vector<Pending> pending;  // items a single record of the file gives beyond its first
    size_t pendingNext = 0;
    std::string survey;       // Compass: the current survey's name
    std::string lastStation;  // CMAP shots: the station the last shot reached
    std::map<std::string, ImagePoint> cmapStations;  // CMAP shots: stations seen
    bool moveBeforeLine = false;                     // Bv0.01: a move was folded into a label
};

// Recognises the format and reads the header. On failure sets *errorCode (when given),
// closes the file with closeFunction and returns nullptr.
SurvexImage* openImage(FILE* file, ImageCloser closeFunction, const char* name, int* errorCode);
// Returns the next item's code and fills `position`; see SurvexImage for names and flags.
int readItem(SurvexImage* image, ImagePoint* position);
// Closes the file and releases the image.
void closeImage(SurvexImage* image);
