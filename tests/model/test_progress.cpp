// Progress reports of long work: OFF and PLY loads (text and binary, split over threads
// or in blocks), normals and the adjacency list report rising fractions that end at 1
// and store the same data as before; nothing is reported without a hook or for work
// shorter than the quiet time. While a load reports, the records it has filled so far
// are offered for a picture of the model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/Adjacency.h"
#include "model/OffReader.h"
#include "model/PartialLoad.h"
#include "model/PlyModelReader.h"
#include "model/Progress.h"
#include "model/velModel.h"
#include "render/NullRenderer.h"

namespace {

// Vertex i lies at (i, 2i, 3i) / 8 (exact in float), face i joins i, i+1, i+2.
constexpr uint32_t kRows = 140000;

// Whether the offered records hold what the file gives them: vertex first + k is file
// vertex k.
bool offeredRecordsFilled(const PartialLoad& load) {
    if (load.count == 0) return true;
    const uint64_t end = uint64_t{load.first} + load.count;
    if (load.model->vertices == nullptr || end > load.model->vertexCount) return false;
    for (uint32_t k : {0u, load.count / 2, load.count - 1}) {
        const VertexRecord& v = load.model->vertices[load.first + k];
        if (v.x != float(k) / 8 || v.z != float(3 * k) / 8) return false;
    }
    return true;
}

struct Report {
    std::string step;
    std::string subject;
    double fraction;
    PartialLoad offered;
    bool filled;
};

void record(void* reports, const char* step, const char* subject, double fraction) {
    const PartialLoad& offered = partialLoad();
    static_cast<std::vector<Report>*>(reports)->push_back(
        {step, subject, fraction, offered, offeredRecordsFilled(offered)});
}

std::string offText(uint32_t vertices, uint32_t faces) {
    std::string text = "OFF\n" + std::to_string(vertices) + " " + std::to_string(faces) + " 0\n";
    for (uint32_t i = 0; i < vertices; ++i)
        text += std::to_string(i / 8.0) + " " + std::to_string(2 * i / 8.0) + " " +
                std::to_string(3 * i / 8.0) + "\n";
    for (uint32_t i = 0; i < faces; ++i)
        text += "3 " + std::to_string(i) + " " + std::to_string(i + 1) + " " +
                std::to_string(i + 2) + "\n";
    return text;
}

std::string plyHeader(const char* format, uint32_t vertices, uint32_t faces) {
    return std::string("ply\nformat ") + format + " 1.0\nelement vertex " +
           std::to_string(vertices) + "\nproperty float x\nproperty float y\nproperty float z\n" +
           "element face " + std::to_string(faces) +
           "\nproperty list uchar int vertex_indices\nend_header\n";
}

std::string plyBinary(uint32_t vertices, uint32_t faces) {
    std::string bytes = plyHeader("binary_little_endian", vertices, faces);
    auto put = [&bytes](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
    for (uint32_t i = 0; i < vertices; ++i) {
        const float xyz[3] = {float(i) / 8, float(2 * i) / 8, float(3 * i) / 8};
        put(xyz, sizeof xyz);
    }
    for (uint32_t i = 0; i < faces; ++i) {
        const uint8_t three = 3;
        const int32_t corners[3] = {int32_t(i), int32_t(i + 1), int32_t(i + 2)};
        put(&three, 1);
        put(corners, sizeof corners);
    }
    return bytes;
}

std::string plyAscii(uint32_t vertices, uint32_t faces) {
    std::string text = plyHeader("ascii", vertices, faces);
    for (uint32_t i = 0; i < vertices; ++i)
        text += std::to_string(i / 8.0) + " " + std::to_string(2 * i / 8.0) + " " +
                std::to_string(3 * i / 8.0) + "\n";
    for (uint32_t i = 0; i < faces; ++i)
        text += "3 " + std::to_string(i) + " " + std::to_string(i + 1) + " " +
                std::to_string(i + 2) + "\n";
    return text;
}

enum class Format { Off, PlyBinary, PlyAscii };

bool load(Format format, velModel& model, uint32_t vertices, uint32_t faces) {
    if (format == Format::Off) {
        const std::string text = offText(vertices, faces);
        return loadOffText(model, "scan.off", text.data(), text.size(), false, nullptr);
    }
    const std::string bytes =
        format == Format::PlyBinary ? plyBinary(vertices, faces) : plyAscii(vertices, faces);
    return loadPlyBytes(model, "scan.ply", bytes.data(), bytes.size(), false, nullptr);
}

// The fractions reported for `step`, which must rise and end at exactly 1.
std::vector<double> fractionsOf(const std::vector<Report>& reports, const std::string& step) {
    std::vector<double> fractions;
    for (const Report& r : reports)
        if (r.step == step) fractions.push_back(r.fraction);
    return fractions;
}

void expectRisingToOne(const std::vector<double>& fractions) {
    ASSERT_GE(fractions.size(), 2u);
    EXPECT_GT(fractions.front(), 0.0);
    for (size_t i = 1; i < fractions.size(); ++i) EXPECT_GT(fractions[i], fractions[i - 1]);
    EXPECT_EQ(fractions.back(), 1.0);
}

class ProgressTest : public ::testing::TestWithParam<Format> {
protected:
    void TearDown() override { setProgressHook(nullptr, nullptr); }
    NullRenderer renderer_;
    std::vector<Report> reports_;
};

TEST_P(ProgressTest, LoadNormalsAndAdjacencyReportRisingFractionsEndingAtOne) {
    setProgressHook(&record, &reports_, 0, 0);
    velModel model(&renderer_);
    ASSERT_TRUE(load(GetParam(), model, kRows, kRows - 2));
    // Blocks and halves must not change what is stored.
    ASSERT_EQ(model.vertexCount, kRows);
    ASSERT_EQ(model.faceCount, kRows - 2);
    for (uint32_t i : {0u, 65535u, 65536u, 99999u, 100000u, kRows - 1}) {
        EXPECT_EQ(model.vertices[i].x, float(i) / 8) << i;
        EXPECT_EQ(model.vertices[i].z, float(3 * i) / 8) << i;
    }
    EXPECT_EQ(model.faces[kRows - 3].c, kRows - 1);
    expectRisingToOne(fractionsOf(reports_, kStepLoading));
    EXPECT_EQ(reports_.front().subject, GetParam() == Format::Off ? "scan.off" : "scan.ply");
    expectRisingToOne(fractionsOf(reports_, kStepNormals));  // the load computes them
    reports_.clear();
    buildAdjacency(model);
    ASSERT_EQ(model.edgeCount, (kRows - 2) * 6);
    expectRisingToOne(fractionsOf(reports_, kStepAdjacency));
}

TEST_P(ProgressTest, NothingIsReportedWithoutHookOrForShortWork) {
    velModel model(&renderer_);
    setProgressHook(&record, &reports_, 0, 0);
    setProgressHook(nullptr, nullptr);
    ASSERT_TRUE(load(GetParam(), model, kRows, kRows - 2));
    buildAdjacency(model);
    // Files of fewer rows than one stride never look at the clock.
    setProgressHook(&record, &reports_, 0, 0);
    ASSERT_TRUE(load(GetParam(), model, 1000, 998));
    buildAdjacency(model);
    // A quiet time longer than the work hides it.
    setProgressHook(&record, &reports_, 60);
    ASSERT_TRUE(load(GetParam(), model, kRows / 2, kRows / 2 - 2));
    EXPECT_TRUE(reports_.empty());
}

TEST_P(ProgressTest, LoadsOfferTheRecordsFilledSoFar) {
    setProgressHook(&record, &reports_, 0, 0);
    velModel model(&renderer_);
    ASSERT_TRUE(load(GetParam(), model, kRows, kRows - 2));
    uint32_t last = 0;
    for (const Report& r : reports_) {
        if (r.step != kStepLoading || r.fraction == 1.0) continue;
        ASSERT_EQ(r.offered.model, &model);
        EXPECT_EQ(r.offered.first, 0u);
        EXPECT_TRUE(r.filled) << r.offered.count << " records at " << r.fraction;
        EXPECT_GE(r.offered.count, last);
        last = r.offered.count;
    }
    EXPECT_GT(last, 0u);
    // Normals are computed once every vertex is in.
    for (const Report& r : reports_) {
        if (r.step == kStepNormals) {
            EXPECT_EQ(r.offered.count, kRows);
        }
    }
    EXPECT_EQ(partialLoad().model, nullptr);

    // An append offers only its own records, after those the model kept.
    reports_.clear();
    const std::string bytes = plyBinary(kRows, 0);
    ASSERT_TRUE(loadPlyBytes(model, "more.ply", bytes.data(), bytes.size(), true, nullptr));
    ASSERT_FALSE(reports_.empty());
    EXPECT_EQ(reports_.front().offered.first, kRows);
    EXPECT_TRUE(reports_.front().filled);
}

TEST_P(ProgressTest, AFailedLoadOffersNothingOnceItHasEmptiedTheModel) {
    setProgressHook(&record, &reports_, 0, 0);
    velModel model(&renderer_);
    std::string bytes;
    if (GetParam() == Format::Off) bytes = offText(kRows, 0);
    else bytes = GetParam() == Format::PlyBinary ? plyBinary(kRows, 0) : plyAscii(kRows, 0);
    bytes.resize(bytes.size() * 3 / 4);  // the last vertices are missing
    const bool loaded =
        GetParam() == Format::Off
            ? loadOffText(model, "cut.off", bytes.data(), bytes.size(), false, nullptr)
            : loadPlyBytes(model, "cut.ply", bytes.data(), bytes.size(), false, nullptr);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(partialLoad().model, nullptr);
    for (const Report& r : reports_) EXPECT_TRUE(r.filled) << r.step << " " << r.fraction;
}

INSTANTIATE_TEST_SUITE_P(Formats, ProgressTest,
                         ::testing::Values(Format::Off, Format::PlyBinary, Format::PlyAscii));

}  // namespace
