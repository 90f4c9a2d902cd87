#pragma once
// The photographed demo cave, as its generator and its accuracy test see it: the mesh
// read back from the generated OFF file, the cameras placed along the passage, and an
// exact renderer of a pinhole photograph (focal length in pixels, principal point at
// the image centre, no distortion; pixel (x, y) looks through its centre u = x, v = y).
//
// The renderer finds for each pixel the nearest triangle along the pixel's ray (exact
// ray-plane depth, every pixel centre inside a triangle's projection); its depth
// buffer is the ground truth of what each photograph sees.
#include <cstdint>
#include <string>
#include <vector>

struct DemoMesh {
    std::vector<double> xyz;        // 3 per vertex
    std::vector<uint8_t> rgb;       // 3 per vertex
    std::vector<uint32_t> corners;  // 3 per triangle
    size_t vertexCount() const { return xyz.size() / 3; }
    size_t faceCount() const { return corners.size() / 3; }
};

// Reads an OFF or COFF file of triangles, as make-demo writes it. False with a reason
// in `error` on anything else.
bool readDemoOff(const std::string& path, DemoMesh& mesh, std::string& error);

struct PinholePose {
    double centre[3];
    double quaternion[4];   // w, x, y, z as written to the NVM file
    double rotation[3][3];  // rows: the camera's x (right), y (down), z (forward) axes
    double focal;
    unsigned width, height;
};

// Rotation rows from a quaternion, as the NVM reader builds them (no normalisation).
void rotationFromQuaternion(PinholePose& pose);

// Camera coordinates of a model point: R * (p - C).
void toCamera(const PinholePose& pose, const double p[3], double out[3]);

// Cameras along a passage mesh built of rings of `ringSize` vertices: `stations`
// places spread along it, at each a view of the left wall, one of the right wall, and
// one along the passage tilted to the roof or the floor in turn.
std::vector<PinholePose> placeDemoCameras(const DemoMesh& mesh, unsigned ringSize,
                                          unsigned stations, double focal, unsigned width,
                                          unsigned height);

class PhotoRaster {
public:
    void render(const DemoMesh& mesh, const PinholePose& pose);
    // Camera depth of the nearest surface at a pixel centre, or a negative value.
    float depth(unsigned x, unsigned y) const { return depth_[size_t(y) * width_ + x]; }
    int32_t face(unsigned x, unsigned y) const { return face_[size_t(y) * width_ + x]; }
    // The photograph: each pixel the rock colour of the surface point it sees, black
    // where it sees none. 3 bytes per pixel, rows top down.
    std::vector<uint8_t> shade(const PinholePose& pose) const;

private:
    unsigned width_ = 0, height_ = 0;
    std::vector<float> depth_;
    std::vector<int32_t> face_;
};
