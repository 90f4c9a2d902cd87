/*
 * Records every call in public fields a test can read. Render and the model, selection, plane,
 * camera and release notifications each add one to a counter. resize and setViewMode store their
 * arguments, and setMeasureLine stores its endpoints and sets measureValid.
 */
#pragma once
// A renderer that draws nothing and counts the notifications it receives: used by the
// headless tests of the engine and the models.
#include "render/velRenderer.h"

class NullRenderer : public velRenderer {
public:
    void render(Engine&) override { ++renders; }
    void resize(unsigned w, unsigned h) override {
        width = w;
        height = h;
    }
    void modelChanged(velModel*) override { ++modelChanges; }
    void selectionChanged(velModel*) override { ++selectionChanges; }
    void planeChanged(velModel*) override { ++planeChanges; }
    void cameraChanged(NvmCamera*) override { ++cameraChanges; }
    void releaseModel(velModel*) override { ++releases; }
    void releaseNvm(NvmData*) override {}
    void setViewMode(int mode) override { viewMode = mode; }
    void reserved() override {}
    void setMeasureLine(float x1, float y1, float x2, float y2) override {
        measure[0] = x1;
        measure[1] = y1;
        measure[2] = x2;
        measure[3] = y2;
        measureValid = true;
    }
    // Reports success without a context, so start-up paths can run headless.
    bool initGL() override { return true; }
    // The identity mapping: image coordinates equal canvas coordinates.
    void canvasToImage(const float in[3], float out[3]) override {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }

    int renders = 0, modelChanges = 0, selectionChanges = 0, planeChanges = 0;
    int cameraChanges = 0, releases = 0;
    float measure[4] = {0, 0, 0, 0};
    bool measureValid = false;
};
