// `undo` and `redo` as typed: every kind of model data edit is taken back and made again
// exactly (the saved model, `model N info`, saved points and plane compared), steps in
// order across models, one step per line (a script is one line), loads ending a model's
// history, the memory bound and the unsaved-edits state.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/EditJournal.h"
#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

namespace {

// Two coloured triangles sharing the edge 1-2 and a vertex 4 off to the side.
const char* const kTwoTriangles =
    "COFF\n5 2 0\n"
    "0 0 0 255 0 0 255\n1 -1 0 0 255 0 255\n0 0 1 0 0 255 255\n"
    "1 -1 1 9 9 9 255\n3 -3 2 90 90 90 255\n"
    "3 0 1 2\n3 1 3 2\n";

std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Journalled : EngineFixture {
    ScratchDir dir;
    int saves = 0;

    explicit Journalled(int models = 1) {
        dir.write("two.off", kTwoTriangles);
        for (int i = 0; i < models; ++i) run("model load from " + dir.file("two.off"));
    }
    velModel& model(size_t slot = 0) { return *engine.models[slot]; }
    void select(const std::vector<uint32_t>& ids, size_t slot = 0) {
        for (uint32_t i = 0; i < model(slot).vertexCount; ++i)
            model(slot).vertexFlags[i] &= uint8_t(~kVertexSelected);
        for (uint32_t i : ids) model(slot).vertexFlags[i] |= kVertexSelected;
    }
    // Everything an edit may change in a model: the file it saves as, `info`, its saved
    // points and its plane.
    std::string state(size_t slot = 0) {
        const std::string file = dir.file("state" + std::to_string(saves++) + ".off");
        run("model " + std::to_string(slot) + " save " + file);
        std::string text = slurp(file) + run("model " + std::to_string(slot) + " info");
        char line[160];
        for (const auto& [name, p] : model(slot).savedPoints) {
            std::snprintf(line, sizeof line, "point %s %.6f %.6f %.6f\n", name.c_str(), p.x, p.y,
                          p.z);
            text += line;
        }
        const velModel& m = model(slot);
        std::snprintf(line, sizeof line, "plane %d %.5f %.5f %.5f r %.5f dip %.3f %.3f\n",
                      int(m.planeValid), m.planeCentre[0], m.planeCentre[1], m.planeCentre[2],
                      m.planeRadius, m.dip, m.dipDir);
        return text + line;
    }
    std::string states() {
        std::string all;
        for (size_t i = 0; i < engine.models.size(); ++i) all += state(i);
        return all;
    }
    // What the command answered, without its echo and the prompt after it.
    std::string said(const std::string& command) {
        std::string out = run(command);
        const size_t echo = out.find("\r\n");
        out = echo == std::string::npos ? out : out.substr(echo + 2);
        if (out.size() >= 2 && out.compare(out.size() - 2, 2, "# ") == 0)
            out.resize(out.size() - 2);
        return out;
    }
    bool logged(const std::string& part) {
        for (uint32_t i = 0; i < heldLines(); ++i)
            if (std::string(heldLine(i)).find(part) != std::string::npos) return true;
        return false;
    }
};

}  // namespace

TEST(UndoCommands, EveryKindOfEditIsUndoneAndRedoneExactly) {
    const struct {
        std::vector<uint32_t> selected;
        const char* setup;  // an earlier step, "" for none
        const char* edit;
        const char* label;
    } cases[] = {
        {{0, 4}, "", "model 0 selection delete", "Delete 2 points"},
        {{0, 1, 4},
         "model 0 selection delete",
         "model 0 selection undelete-all",
         "Undelete 3 points"},
        {{}, "", "model 0 recolor 10 20 30 255", "Recolour 5 points"},
        {{}, "", "model 0 compute-normals", "Compute normals"},
        {{}, "", "model 0 transform translate 1 2 3", "Transform model 0"},
        {{}, "", "model 0 transform yaw 30", "Transform model 0"},
        {{}, "", "model 0 point A set-to 1 2 3", "Set point A"},
        {{}, "model 0 point A set-to 1 2 3", "model 0 point A set-to 4 5 6", "Set point A"},
        {{}, "model 0 point A set-to 1 2 3", "model 0 point A delete", "Delete point A"},
        {{0, 1, 2, 3}, "", "model 0 selection fit-plane", "Fit plane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit);
        Journalled f;
        f.select(c.selected);
        if (*c.setup) f.run(c.setup);
        const std::string before = f.state();
        f.run(c.edit);
        const std::string after = f.state();
        ASSERT_NE(before, after);
        EXPECT_EQ(f.said("undo"), "Undone: " + std::string(c.label) + "\r\n");
        EXPECT_EQ(f.state(), before);
        EXPECT_EQ(f.said("redo"), "Redone: " + std::string(c.label) + "\r\n");
        EXPECT_EQ(f.state(), after);
        // Undo again after the redo: the step can go back and forth.
        f.said("undo");
        EXPECT_EQ(f.state(), before);
    }
}

TEST(UndoCommands, StepsGoBackInOrderAcrossModels) {
    Journalled f(2);
    f.select({0, 1}, 0);
    f.select({3}, 1);
    std::vector<std::string> seen{f.states()};
    for (const char* edit : {"model 0 selection delete", "model 1 transform translate 5 0 0",
                             "model 1 selection delete", "model 0 recolor 1 2 3 255"}) {
        f.run(edit);
        seen.push_back(f.states());
    }
    for (size_t k = seen.size() - 1; k-- > 0;) {
        f.said("undo");
        EXPECT_EQ(f.states(), seen[k]) << "after undoing step " << k + 1;
    }
    EXPECT_EQ(f.said("undo"), "Nothing to undo\r\n");
    for (size_t k = 1; k < seen.size(); ++k) {
        f.said("redo");
        EXPECT_EQ(f.states(), seen[k]) << "after redoing step " << k;
    }
    EXPECT_EQ(f.said("redo"), "Nothing to redo\r\n");
    // A new edit after an undo drops what could be redone.
    f.said("undo");
    f.run("model 0 transform translate 0 0 1");
    EXPECT_EQ(f.said("redo"), "Nothing to redo\r\n");
    EXPECT_EQ(f.said("undo"), "Undone: Transform model 0\r\n");
    EXPECT_EQ(f.said("undo"), "Undone: Delete 1 point\r\n");
}

TEST(UndoCommands, OneStepPerLineAndNoneForTheSelection) {
    Journalled f;
    const std::string before = f.state();
    f.run("exec " + f.dir.write("edits.txt",
                                "model 0 recolor 1 2 3 255\nmodel 0 transform translate 1 0 0\n"
                                "model 0 point B set-to 1 1 1\n"));
    EXPECT_EQ(f.said("undo"), "Undone: Recolour 5 points, transform model 0, set point B\r\n");
    EXPECT_EQ(f.state(), before);
    f.select({0});
    for (const char* notData : {"model 0 selection grow by 1.5", "model 0 selection reset",
                                "model 0 info", "view points", "model 0 selection delete"})
        f.run(notData);  // the last one has nothing selected: no change, no step
    EXPECT_EQ(f.said("undo"), "Nothing to undo\r\n");
}

TEST(UndoCommands, LoadingEndsTheHistoryOfItsSlotOnly) {
    Journalled f(2);
    f.select({0}, 0);
    f.select({1}, 1);
    f.run("model 0 selection delete");
    f.run("model 1 selection delete");
    f.run("model 0 load from " + f.dir.file("two.off"));
    EXPECT_TRUE(f.logged("Undo history of model 0 ends")) << f.lastLogLine();
    EXPECT_EQ(f.said("undo"), "Undone: Delete 1 point\r\n");
    EXPECT_EQ(f.model(1).vertexFlags[1] & kVertexDeleted, 0);
    EXPECT_EQ(f.model(0).vertexFlags[0] & kVertexDeleted, 0);  // the fresh load
    EXPECT_EQ(f.said("undo"), "Nothing to undo\r\n");
    // A model that failed to load for a new slot (File > Open) never joins the history.
    EXPECT_FALSE(f.engine.addModelFromFile(f.dir.file("missing.off").c_str()));
    f.run("model 1 transform translate 1 0 0");
    EXPECT_EQ(f.said("undo"), "Undone: Transform model 1\r\n");
}

TEST(UndoCommands, MemoryBoundDropsTheOldestSteps) {
    Journalled f;
    f.run("model 0 point A set-to 1 1 1");
    f.run("model 0 point B set-to 2 2 2");
    EXPECT_EQ(f.said("set undo-memory 0"), "Undo memory: 0 MB\r\n");
    EXPECT_TRUE(f.logged("Undo: oldest step \"Set point A\" dropped")) << f.lastLogLine();
    EXPECT_EQ(f.said("undo"), "Nothing to undo\r\n");
    EXPECT_EQ(f.engine.journal->memoryUsed(), 0u);
    f.run("set undo-memory 1");
    f.run("model 0 point C set-to 3 3 3");
    EXPECT_EQ(f.said("undo"), "Undone: Set point C\r\n");
    EXPECT_EQ(f.engine.journal->memoryLimit(), uint64_t(1) << 20);
    EXPECT_NE(f.run("set undo-memory -4").find("megabytes"), std::string::npos);
}

TEST(UndoCommands, UnsavedEditsFollowUndoRedoAndSave) {
    Journalled f;
    EditJournal& j = *f.engine.journal;
    EXPECT_FALSE(j.anyEdited());
    f.run("model 0 transform translate 1 0 0");
    EXPECT_TRUE(j.edited(f.model()));
    f.said("undo");
    EXPECT_FALSE(j.edited(f.model()));  // back at the loaded state
    f.said("redo");
    EXPECT_TRUE(j.anyEdited());
    f.run("model 0 save " + f.dir.file("saved.off"));
    EXPECT_FALSE(j.anyEdited());
    f.said("undo");
    EXPECT_TRUE(j.edited(f.model()));  // the file holds the translated model
    f.said("redo");
    EXPECT_FALSE(j.edited(f.model()));
    f.select({0});
    f.run("model 0 selection save " + f.dir.file("part.off"));
    f.run("model 0 selection delete");
    f.run("model 0 selection save " + f.dir.file("part.off"));
    EXPECT_TRUE(j.edited(f.model()));  // a selection is not the model
}
