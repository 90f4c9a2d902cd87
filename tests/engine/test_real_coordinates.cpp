// Commands at real-world coordinates: the camera, saved points, typed matrices, `model
// info`, registration and projects show and take real coordinates, while the scene
// stores them relative to its origin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/FitToModels.h"
#include "model/ModelOrigin.h"
#include "model/OffWriter.h"
#include "nvm/NvmData.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

namespace {

constexpr double kEast = 500000, kNorth = 5000000;  // model x and z of the files below

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A tetrahedron a few metres across at (east + dx, up, north + dz).
std::string tetraAt(double east, double north) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "OFF\n4 4 0\n%.6f 100.120000 %.6f\n%.6f 100.5 %.6f\n%.6f 101.0 %.6f\n"
                  "%.6f 103.25 %.6f\n3 0 1 2\n3 0 1 3\n3 1 2 3\n3 0 2 3\n",
                  east + 0.37, north + 0.37, east + 4.5, north + 1.25, east + 1.75, north + 5.5,
                  east + 2, north + 2);
    return text;
}

// Real world position of a real model position, through the real matrix rows.
std::vector<double> placed(const velModel& m, const std::vector<double>& p) {
    double rows[12];
    realMatrixRows(m, rows);
    std::vector<double> out(3);
    for (int r = 0; r < 3; ++r)
        out[r] =
            rows[4 * r] * p[0] + rows[4 * r + 1] * p[1] + rows[4 * r + 2] * p[2] + rows[4 * r + 3];
    return out;
}

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double within) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], within) << "axis " << k;
}

struct RealScene : ::testing::Test {
    ScratchDir dir;
    std::string survey = dir.write("survey.off", tetraAt(kEast, kNorth));
    std::string scan = dir.write("scan.off", tetraAt(kEast + 250, kNorth - 730));
};

TEST_F(RealScene, CameraTextsAndTypedPositionsAreReal) {
    EngineFixture f;
    f.run("camera set 1 2 3");
    f.run("model 0 load from " + survey);
    // The camera stays where it was in the real world; the scene now stores it relative.
    EXPECT_EQ(f.renderer.origin.x, kEast);
    EXPECT_EQ(f.renderer.origin.z, kNorth);
    EXPECT_EQ(f.renderer.x, float(1 - kEast));
    f.run("camera set 500010.25 105.5 5000020.75 30 -5");
    EXPECT_EQ(f.renderer.x, 10.25f);
    EXPECT_EQ(f.renderer.z, 20.75f);
    EXPECT_EQ(std::string(f.engine.statusText),
              "Camera at 500010.250000 105.500000 5000020.750000, looking towards 30.0\u00b0 pitch "
              "-5.0\u00b0");
    // A step of 0.1 m is a step of 0.1 m.
    f.run("camera advance by 0.1");
    const double walked =
        std::hypot(toReal(f.renderer.x, kEast) - 500010.25, double(f.renderer.y) - 105.5,
                   toReal(f.renderer.z, kNorth) - 5000020.75);
    EXPECT_NEAR(walked, 0.1, 1e-5);

    f.run("model 0 point A set-to 500001.234 100.5 5000002.345");
    const velGenericPoint& a = f.engine.models[0]->savedPoints.at("A");
    EXPECT_FLOAT_EQ(a.x, 1.234f);
    EXPECT_FLOAT_EQ(a.z, 2.345f);
    // `point see` stands three metres before it, seen in real coordinates.
    f.run("camera set 0 0 0 0 0");
    f.run("model 0 point A see");
    EXPECT_NEAR(toReal(f.renderer.x, f.renderer.origin.x), 500001.234 - 3, 1e-4);
    EXPECT_NEAR(toReal(f.renderer.z, f.renderer.origin.z), 5000002.345, 1e-4);
}

TEST_F(RealScene, ACameraSetBeforeAnyLargeLoadChoosesTheOrigin) {
    // A small model is in the scene; the camera is sent to survey coordinates first.
    EngineFixture f;
    f.run("model 0 load from " + dir.write("local.off", tetraAt(0, 0)));
    f.run("camera set 500000.75 100.25 5000000.75 30 -5");
    ASSERT_TRUE(f.renderer.origin.chosen);
    EXPECT_EQ(f.renderer.origin.x, kEast);
    EXPECT_EQ(f.renderer.origin.z, kNorth);
    EXPECT_EQ(std::string(f.engine.statusText),
              "Camera at 500000.750000 100.250000 5000000.750000, looking towards 30.0\u00b0 pitch "
              "-5.0\u00b0");
    expectNear(placed(*f.engine.models[0], {1, 2, 3}), {1, 2, 3}, 0);
    // The survey loaded next shares that origin; the camera stays where it was put.
    f.run("model 1 load from " + survey);
    EXPECT_EQ(f.engine.models[1]->origin[2], kNorth);
    f.run("camera log");
    EXPECT_EQ(f.lastLogLine(), "camera set 500000.750000 100.250000 5000000.750000 30.0 -5.0\n");

    // With a model moved by hand no origin is chosen, as for a load.
    EngineFixture g;
    g.run("model 0 load from " + dir.write("moved.off", tetraAt(0, 0)));
    g.run("model 0 transform translate 1 0 0");
    g.run("camera set 500000.75 100.25 5000000.75");
    EXPECT_FALSE(g.renderer.origin.chosen);
}

TEST_F(RealScene, AFitReplayedFromItsLinesStandsAtTheSamePlace) {
    EngineFixture f;
    f.run("model 0 load from " + survey);
    const std::string lines = fitToModelsText(f.engine, FitHeading::Broadside);
    f.run(lines);
    double x = 0, z = 0;
    ASSERT_EQ(std::sscanf(lines.c_str(), "camera set %lf %*f %lf", &x, &z), 2) << lines;
    EXPECT_NEAR(x, kEast, 100.0) << "real coordinates, not relative ones";
    EXPECT_NEAR(z, kNorth, 100.0);
    // A script replaying the lines in a new session, before any load.
    EngineFixture g;
    g.run(lines);
    EXPECT_EQ(toReal(g.renderer.x, g.renderer.origin.x), toReal(f.renderer.x, f.renderer.origin.x));
    EXPECT_EQ(toReal(g.renderer.z, g.renderer.origin.z), toReal(f.renderer.z, f.renderer.origin.z));
    EXPECT_EQ(g.renderer.yaw, f.renderer.yaw);
}

TEST_F(RealScene, TypedMatricesAndModelInfoAreReal) {
    EngineFixture f;
    f.run("model 0 load from " + survey);
    // A quarter turn about the vertical through (500000, *, 5000000), typed in real values.
    f.run("model 0 transform matrix x 0 0 1 -4500000 y 0 1 0 0 z -1 0 0 5500000");
    const velModel& m = *f.engine.models[0];
    EXPECT_EQ(m.affineMatrix[12], 0.0f);  // the origin maps onto itself: nothing stored
    EXPECT_EQ(m.affineMatrix[14], 0.0f);
    expectNear(placed(m, {500001.25, 100, 5000002.5}), {500002.5, 100, 4999998.75}, 1e-6);
    const std::string info = f.run("model 0 info");
    EXPECT_NE(info.find("model 0 transform matrix x 0.000000 0.000000 1.000000 -4500000.000000 "
                        "y 0.000000 1.000000 0.000000 0.000000 z -1.000000 0.000000 0.000000 "
                        "5500000.000000"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("x' = +0.000000*x +0.000000*y +1.000000*z -4500000.000000"),
              std::string::npos)
        << info;
}

TEST_F(RealScene, ModelsLoadedBeforeTheOriginKeepTheirRealPlaces) {
    // A local scan waiting to be registered onto the survey: the survey's load chooses
    // the origin, the scan's data and placement stay exactly as they were.
    EngineFixture f;
    const std::string local = dir.write("local.off", tetraAt(0, 0));
    f.run("model 0 load from " + local);
    f.run("model 0 point P set-to 1.5 2.5 3.5");
    const std::string before = f.run("model 0 info");
    f.run("model 1 load from " + survey);
    ASSERT_TRUE(f.renderer.origin.chosen);
    EXPECT_EQ(f.run("model 0 info"), before);
    EXPECT_EQ(f.engine.models[0]->vertices[0].x, 0.37f) << "its data stays as the file gave it";
    EXPECT_EQ(f.engine.models[0]->savedPoints.at("P").z, 3.5f);
    expectNear(placed(*f.engine.models[0], {1, 2, 3}), {1, 2, 3}, 0);

    // A model already moved by hand would lose its float translation to an origin
    // thousands of kilometres away: then no origin is chosen and nothing moves.
    EngineFixture g;
    g.run("model 0 load from " + local);
    g.run("model 0 transform matrix x 1 0 0 2.5 y 0 1 0 0 z 0 0 1 -1.25");
    const std::string moved = g.run("model 0 info");
    g.run("model 1 load from " + survey);
    EXPECT_FALSE(g.renderer.origin.chosen);
    EXPECT_EQ(g.run("model 0 info"), moved);
    EXPECT_EQ(g.engine.models[1]->origin[2], 0.0);
}

TEST_F(RealScene, RegistrationAtUtmCoordinatesKeepsResidualsUnderAMillimetre) {
    EngineFixture f;
    f.run("model 0 load from " + scan);
    f.run("model 1 load from " + survey);
    // Target = centre + 1.5 * R(30 degrees about the vertical) * (source - source centre).
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6), k = 1.5;
    const std::vector<std::vector<double>> source = {{500251.125, 101.25, 4999271.5},
                                                     {500262.375, 99.5, 4999280.25},
                                                     {500248.5, 104.75, 4999290.125},
                                                     {500255.0, 98.0, 4999275.875}};
    const std::vector<double> from = {500250, 100, 4999280}, to = {500003.5, 120.25, 5000011.75};
    std::vector<std::vector<double>> target;
    for (size_t i = 0; i < source.size(); ++i) {
        const double dx = source[i][0] - from[0], dy = source[i][1] - from[1],
                     dz = source[i][2] - from[2];
        target.push_back(
            {to[0] + k * (c * dx + s * dz), to[1] + k * dy, to[2] + k * (-s * dx + c * dz)});
        char line[256];
        std::snprintf(line, sizeof line, "model 0 point p%zu set-to %.6f %.6f %.6f", i,
                      source[i][0], source[i][1], source[i][2]);
        f.run(line);
        std::snprintf(line, sizeof line, "model 1 point p%zu set-to %.6f %.6f %.6f", i,
                      target[i][0], target[i][1], target[i][2]);
        f.run(line);
    }
    resetLog();
    setLogLevel(2);
    testing::internal::CaptureStderr();
    f.run("model 0 transform to 1");
    const std::string err = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < source.size(); ++i)
        expectNear(placed(*f.engine.models[0], source[i]), target[i], 1e-3);
    int pairs = 0;
    for (uint32_t i = 0; i < heldLines(); ++i) {
        const std::string line = heldLine(i);
        if (line.rfind("findBetween(): Point (5", 0) != 0) continue;  // real coordinates
        ++pairs;
        EXPECT_LT(std::atof(line.substr(line.rfind('=') + 1).c_str()), 1e-3) << line;
    }
    EXPECT_EQ(pairs, 4);
    // The matrix written out is the real one, ready to be typed back.
    double rows[12];
    realMatrixRows(*f.engine.models[0], rows);
    char want[64];
    std::snprintf(want, sizeof want, " %f y ", rows[3]);
    EXPECT_NE(err.find(want), std::string::npos) << err << want;

    // The master is then placed (a quarter turn about a vertical through the survey):
    // registering again brings the points to where the master's points now are.
    f.run("model 1 transform matrix x 0 0 1 -4500000 y 0 1 0 0 z -1 0 0 5500000");
    f.run("model 0 transform to 1");
    for (size_t i = 0; i < source.size(); ++i)
        expectNear(placed(*f.engine.models[0], source[i]), placed(*f.engine.models[1], target[i]),
                   1e-3);
}

TEST_F(RealScene, ProjectsReplayExactly) {
    EngineFixture f;
    f.run("model 0 load from " + survey);
    f.run("model 1 load from " + scan);
    f.run("model 0 transform matrix x 1 0 0 0.25 y 0 1 0 -0.5 z 0 0 1 0.125");
    f.run("model 1 transform matrix x 0 0 1 -4500000 y 0 1 0 0 z -1 0 0 5500000");
    f.run("model 0 point A set-to 500001.234 100.5 5000002.345");
    f.run("model 1 point B set-to 500250.5 101 4999270.75");
    f.run("camera set 500010.25 105.5 5000020.75 30 -5");
    const std::string project = dir.file("project.txt");
    ASSERT_TRUE(f.engine.saveProject(project.c_str()));
    const std::string text = readAll(project);
    EXPECT_NE(text.find("model 0 point A set-to 500001.234000 100.500000 5000002.345000\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("camera set 500010.250000 105.500000 5000020.750000 30.0 -5.0\n"),
              std::string::npos)
        << text;

    EngineFixture g;
    g.run("exec " + project);
    ASSERT_EQ(g.engine.models.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const velModel& want = *f.engine.models[i];
        const velModel& got = *g.engine.models[i];
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(got.affineMatrix[e], want.affineMatrix[e]) << i << " " << e;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(got.origin[k], want.origin[k]);
        for (const auto& [name, p] : want.savedPoints) {
            EXPECT_EQ(got.savedPoints.at(name).x, p.x);
            EXPECT_EQ(got.savedPoints.at(name).z, p.z);
        }
        EXPECT_EQ(got.vertices[1].z, want.vertices[1].z);
    }
    EXPECT_EQ(g.renderer.x, f.renderer.x);
    EXPECT_EQ(g.renderer.z, f.renderer.z);
    const std::string again = dir.file("again.txt");
    ASSERT_TRUE(g.engine.saveProject(again.c_str()));
    EXPECT_EQ(readAll(again), text);
}

// Two cameras and three points of a reconstruction at (dx + 500 km, y, dz + 5,000 km).
std::string nvmAt(double east, double north) {
    const double centres[2][3] = {{0.125, 1.5, -2.25}, {3.375, 1.25, -1.75}};
    const double points[3][3] = {{0.37, 100.12, 0.37}, {4.5, 100.5, 1.25}, {1.75, 101.0, 5.5}};
    std::string text = "NVM_V3\n\n2\n";
    char line[256];
    for (const auto& c : centres) {
        std::snprintf(line, sizeof line, "a.jpg 1000 1 0 0 0 %.6f %.6f %.6f 0 0\n", east + c[0],
                      c[1], north + c[2]);
        text += line;
    }
    text += "3\n";
    for (const auto& p : points) {
        std::snprintf(line, sizeof line, "%.6f %.6f %.6f 200 100 50 1 0 0 10 20\n", east + p[0],
                      p[1], north + p[2]);
        text += line;
    }
    return text;
}

TEST_F(RealScene, NvmCamerasAndPointsKeepTheirMillimetres) {
    EngineFixture f;
    const std::string far = dir.write("far.nvm", nvmAt(kEast, kNorth));
    f.run("model 0 load from " + far);
    ASSERT_EQ(f.engine.models.size(), 1u);
    const velModel& m = *f.engine.models[0];
    ASSERT_EQ(m.vertexCount, 3u) << lastError();
    ASSERT_TRUE(m.nvm);
    EXPECT_EQ(m.origin[2], kNorth);
    const NvmCamera& second = m.nvm->cameras[1];
    EXPECT_NEAR(toReal(second.centre[0], m.nvm->origin[0]), kEast + 3.375, 1e-4);
    EXPECT_NEAR(toReal(second.centre[2], m.nvm->origin[2]), kNorth - 1.75, 1e-4);
    const std::string saved = dir.file("points.off");
    ASSERT_TRUE(saveOff(m, saved.c_str(), false));
    EXPECT_NE(readAll(saved).find("500004.500000 100.500000 5000001.250000"), std::string::npos);
    const std::string info = f.run("model 0 nvm camera 1 diag info");
    EXPECT_NE(info.find("[x, y, z] = X - [500003.375000 1.250000 4999998.250000]"),
              std::string::npos)
        << info;
    const std::string seen = f.run("model 0 nvm camera 0 diag measurements");
    EXPECT_NE(seen.find("500000.370000 100.120003 5000000.370000"), std::string::npos) << seen;

    // Attached to a model at the same place, a reconstruction shares the model's origin.
    f.run("model 1 load from " + survey);
    f.run("model 1 nvm load 0 from " + far);
    ASSERT_TRUE(f.engine.models[1]->nvm);
    EXPECT_EQ(f.engine.models[1]->nvm->cameras[0].centre[0], 0.125f);

    // Near the origin the numbers are the floats they always were.
    EngineFixture g;
    g.run("model 0 load from " + dir.write("near.nvm", nvmAt(0, 0)));
    ASSERT_EQ(g.engine.models.size(), 1u);
    EXPECT_EQ(g.engine.models[0]->origin[2], 0.0);
    EXPECT_EQ(g.engine.models[0]->vertices[0].z, 0.37f);
    EXPECT_EQ(g.engine.models[0]->nvm->cameras[0].centre[2], -2.25f);
}

TEST_F(RealScene, SparseSearchPrintsTheRealCentre) {
    EngineFixture f;
    f.run("model 0 load from " + dir.write("far.nvm", nvmAt(kEast, kNorth)));
    ASSERT_EQ(f.engine.models.size(), 1u);
    f.engine.models[0]->vertexFlags[0] = kVertexSelected;
    const std::string out = f.run("model 0 nvm search sparse");
    EXPECT_NE(out.find("Selection center: 500000.370000 100.120003 5000000.370000, radius 0"),
              std::string::npos)
        << out;
}

}  // namespace
