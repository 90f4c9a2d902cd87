#pragma once
// Small scenes for re-projection tests: a model built vertex by vertex and face by face,
// with an NvmData whose cameras are set up by hand (no file, no reader).
#include <cmath>
#include <string>
#include <vector>

#include "engine/MessageLog.h"
#include "model/velModel.h"
#include "nvm/NvmData.h"
#include "nvm/ReprojectionParams.h"

struct ReprojectScene {
    velModel model{nullptr};
    ReprojectionParams params;
    std::vector<VertexRecord> verts;
    std::vector<FaceRecord> faces;

    ReprojectScene() {
        resetLog();
        setLogLevel(2);
    }

    uint32_t vertex(float x, float y, float z, float nz = -1) {
        VertexRecord v{};
        v.x = x;
        v.y = y;
        v.z = z;
        v.nz = nz;
        v.r = v.g = v.b = 10;
        verts.push_back(v);
        return uint32_t(verts.size() - 1);
    }
    // A rectangle at depth z from (x0, y0) to (x1, y1), two triangles, normals towards -z.
    void wall(float x0, float y0, float x1, float y1, float z) {
        uint32_t a = vertex(x0, y0, z), b = vertex(x1, y0, z), c = vertex(x1, y1, z),
                 d = vertex(x0, y1, z);
        faces.push_back({a, b, c});
        faces.push_back({a, c, d});
    }
    // Copies the vertices and faces into the model (scale s on the diagonal of its matrix).
    void build(float scale = 1) {
        model.resizeBuffers(uint32_t(verts.size()), uint32_t(faces.size()));
        for (size_t i = 0; i < verts.size(); ++i) model.vertices[i] = verts[i];
        for (size_t i = 0; i < faces.size(); ++i) model.faces[i] = faces[i];
        model.flags |= Loaded | ShowFaces;
        model.affineMatrix[0] = model.affineMatrix[5] = model.affineMatrix[10] = scale;
        model.nvm = std::make_unique<NvmData>(&model, nullptr);
    }
    // A camera at c looking along +z (R = identity) with a known image size.
    NvmCamera& camera(float cx, float cy, float cz, float focal, float width, float height) {
        NvmData& nvm = *model.nvm;
        NvmCamera cam;
        cam.owner = &nvm;
        cam.index = nvm.count;
        cam.fileName = "cam" + std::to_string(nvm.count) + ".jpg";
        cam.centre[0] = cx;
        cam.centre[1] = cy;
        cam.centre[2] = cz;
        cam.focal = focal;
        cam.width = width;
        cam.height = height;
        for (int i = 0; i < 4; ++i) cam.rotation[5 * i] = cam.inverseRotation[5 * i] = 1;
        nvm.cameras.push_back(cam);
        nvm.cameraOrder.push_back(nvm.count);
        ++nvm.count;
        return nvm.cameras.back();
    }
    uint8_t grey(uint32_t i) const { return model.vertices[i].r; }
    bool deleted(uint32_t i) const { return model.vertexFlags[i] & kVertexDeleted; }
    bool selected(uint32_t i) const { return model.vertexFlags[i] & kVertexSelected; }

    static bool logged(const std::string& line) {
        for (uint32_t i = 0; i < heldLines(); ++i)
            if (line == heldLine(i)) return true;
        return false;
    }
    static std::vector<std::string> logLines() {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < heldLines(); ++i) out.push_back(heldLine(i));
        return out;
    }
};
