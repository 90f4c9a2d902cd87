#pragma once
// One reconstruction read from an NVM file: its calibrated cameras, its sparse points and
// the measurements that tie each point to the photographs it was seen in. A model owns at
// most one. After loading only the browsing and re-projection fields of the cameras
// (size, texture info, depth key, cursor, best vertex, seen count, current match) and the
// ordering/active camera change; cameras, points and measurements stay as read.
//
// Matrices are 4x4 floats, column-major like every matrix of the program (row r,
// column c at index 4c + r).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "nvm/ImageLoad.h"
#include "render/velRenderer.h"

class velModel;
struct DisplayListHandle;
struct NvmData;

struct NvmCamera {
    NvmData* owner = nullptr;
    unsigned index = 0;     // position in the file
    std::string fileName;   // image file name token of the camera line
    std::string photoPath;  // where its photograph was found at load; "" if nowhere
    // Image size: from the photograph's frame header at load when it was found, else 0
    // until the photograph was decoded once.
    float width = 0, height = 0;
    TextureInfo textureInfo;      // sizes of the last decode
    float centre[3] = {0, 0, 0};  // camera centre C, model coordinates
    float focal = 0;              // pixels
    float radial = 0;             // radial distortion; not read, always 0
    // R: rows 0-2 are the camera's x, y, z axes in model coordinates, so a point X has
    // camera coordinates R (X - C). Column-major 4x4 with zero translation.
    float rotation[16] = {};
    float inverseRotation[16] = {};
    float viewDir[3] = {0, 0, 1};  // row 2 of R: where the camera looks
    float depthKey = 0;            // sort key of the depth and distance orderings
    float cursor[2] = {0, 0};      // NVM cursor, normalised image coordinates
    int cursorSet = 0;             // set when a marker drag placed the cursor
    int bestVertex = -1;           // vertex of the last best match of re-projection
    unsigned projFirst = 0;        // this camera's slice of camProjs
    unsigned projCount = 0;
    int seenCount = 0;          // features or vertices seen in the last search
    unsigned currentMatch = 0;  // highlighted position within the slice
    // Its measurements are still relative to the image centre, as the file has them:
    // they move to the top-left convention when the image size becomes known.
    bool measuredFromCentre = false;
};

struct NvmPoint {
    float x = 0, y = 0, z = 0;
    int32_t firstMeasurement = 0;  // into NvmData::measurements
    int32_t measurementCount = 0;
    uint8_t r = 0, g = 0, b = 0;
};

// One 2-D sighting of a sparse point; the file's feature index is dropped.
struct NvmMeasurement {
    int32_t point = 0;
    int32_t camera = 0;
    // Pixels from the image's top-left corner; relative to the image centre while its
    // camera's measuredFromCentre is set.
    float x = 0, y = 0;
};

// A flat array of fixed-size records grown in place with realloc, so that a large
// array grows without holding its old and new copies at once. Running out of memory
// aborts, as everywhere in the program.
template <class T>
class NvmArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    NvmArray() = default;
    NvmArray(const NvmArray&) = delete;
    NvmArray& operator=(const NvmArray&) = delete;
    ~NvmArray() { std::free(items); }

    size_t size() const { return used; }
    size_t capacity() const { return room; }
    bool empty() const { return used == 0; }
    T* data() { return items; }
    const T* data() const { return items; }
    T& operator[](size_t i) { return items[i]; }
    const T& operator[](size_t i) const { return items[i]; }
    T* begin() { return items; }
    T* end() { return items + used; }
    const T* begin() const { return items; }
    const T* end() const { return items + used; }

    void reserve(size_t n) {
        if (n <= room) return;
        void* grown = std::realloc(items, n * sizeof(T));
        if (!grown) std::abort();
        items = static_cast<T*>(grown);
        room = n;
    }
    void push_back(const T& item) {
        if (used == room) reserve(room + room / 4 + 1024);
        items[used++] = item;
    }
    // New entries are value-initialised.
    void resize(size_t n) {
        reserve(n);
        for (size_t i = used; i < n; ++i) items[i] = T{};
        used = n;
    }
    void shrinkToFit() {
        if (used == room || used == 0) return;
        void* smaller = std::realloc(items, used * sizeof(T));
        if (smaller) {
            items = static_cast<T*>(smaller);
            room = used;
        }
    }
    void clear() {
        std::free(items);
        items = nullptr;
        used = room = 0;
    }

private:
    T* items = nullptr;
    size_t used = 0, room = 0;
};

struct NvmData {
    // Bound to its model and the renderer that draws its overlay; either may be null
    // in tools and tests that only read files.
    NvmData(velModel* ownerModel, velRenderer* drawer) : owner(ownerModel), renderer(drawer) {}
    // Discarding releases the overlay list and clears the renderer's textureCamera when
    // that camera is one of ours.
    ~NvmData();
    NvmData(const NvmData&) = delete;
    NvmData& operator=(const NvmData&) = delete;

    // The camera's photograph as RGBA (see loadJpegImage), from where load found it, or
    // looked up again (nvm/PhotoLookup.h) when it was not found then. On success sets
    // the camera's width, height (see learnPhotographSize) and textureInfo and fills
    // info; null on failure (logged). The caller frees the buffer with std::free.
    uint8_t* loadImage(NvmCamera& camera, TextureInfo& info, bool padToPowerOfTwo);
    // The same into workspace's texels (see ImageWorkspace::load), which the caller
    // must not free.
    uint8_t* loadImage(NvmCamera& camera, TextureInfo& info, bool padToPowerOfTwo,
                       ImageWorkspace& workspace);
    // Whether camera points into this reconstruction's cameras.
    bool ownsCamera(const NvmCamera* camera) const;

    std::string path;  // the NVM file as given to the load command
    // The file measured from the image centre (any measurement below -0.5 px), as
    // VisualSFM writes; otherwise from the top-left corner, as COLMAP and OpenSfM do.
    bool centreRelative = false;
    std::string directory;  // path up to its last separator, "." without one
    unsigned count = 0;     // cameras
    unsigned pointCount = 0;
    unsigned measurementCount = 0;
    velModel* owner = nullptr;
    std::vector<NvmCamera> cameras;         // file order; index = position
    NvmArray<NvmPoint> points;              // file order
    NvmArray<NvmMeasurement> measurements;  // file order, point by point
    NvmArray<unsigned> camProjs;            // measurement indices grouped by camera
    std::vector<unsigned> cameraOrder;      // permutation of camera indices
    int activeCamera = 0;                   // -1 after a reordering
    NvmCamera* activeCameraPtr = nullptr;   // null until set-active
    velRenderer* renderer = nullptr;
    DisplayListHandle* overlay = nullptr;  // overlay display list, renderer-made
    // Camera centres and points are stored relative to this, their model's origin (see
    // model/SceneOrigin.h); set before a load. A load as a model lets the file's first
    // position choose it instead.
    double origin[3] = {0, 0, 0};
    bool choosesOrigin = false;
};

// Reads reconstruction modelIndex (0 = the first) of the NVM file at path (UTF-8) into
// an empty NvmData. On failure returns false with lastError set and leaves nvm empty.
bool loadNvm(NvmData& nvm, const char* path, int modelIndex);

// Discards and empties the reconstruction's contents (as a failed load leaves it).
void clearNvm(NvmData& nvm);

// Looks up every camera's photograph (see nvm/PhotoLookup.h) and reads its size from
// the frame header; loadNvm does this after reading the file.
void findPhotographs(NvmData& nvm);

// Records the camera's image size; the first time, measurements that are still relative
// to the image centre move by half the size to the top-left convention.
void learnPhotographSize(NvmCamera& camera, unsigned width, unsigned height);

inline bool NvmData::ownsCamera(const NvmCamera* camera) const {
    return camera && !cameras.empty() && camera >= cameras.data() &&
           camera < cameras.data() + cameras.size();
}

// Inline so that the model, which owns its NvmData, links without this library.
inline NvmData::~NvmData() {
    if (!renderer) return;
    renderer->releaseNvm(this);
    if (ownsCamera(renderer->textureCamera)) renderer->textureCamera = nullptr;
}
