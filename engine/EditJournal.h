#pragma once
// The edit journal behind `undo` and `redo`: one step per command line that changed the
// data of any model (deletion marks, colours, normals, matrix, saved points, plane), in
// order across models. `exec FILE` and a `camera *` loop are one line, hence one step.
//
// The executor opens a line (LineScope) around every parsed line and, before a command
// that changes bulk data, says so (willChange) so that a before-image is taken; when the
// outermost line ends, each model is compared with what was kept (see JournalStep.h) and
// whatever changed becomes one step. Undo and redo first close the line so far.
//
// A load, append or reload ends the history of its model (logged): its parts of older
// steps go, and the model counts as saved. So does a change of the scene origin for every
// model's kept matrix (not an edit). The steps' memory is bounded (`set undo-memory`);
// the oldest go first, logged. Before-images live only while their line runs and are not
// counted. Projects hold none of this.
//
// Every model has a version, the id of the last step applied to it; a model whose version
// is not the one it was loaded or saved at has unsaved edits.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "engine/JournalStep.h"

class Engine;
class velModel;

class EditJournal {
public:
    static constexpr uint64_t kDefaultMemory = uint64_t(256) << 20;

    explicit EditJournal(Engine& engine);
    ~EditJournal();
    EditJournal(const EditJournal&) = delete;
    EditJournal& operator=(const EditJournal&) = delete;

    // Opens a line for its lifetime; lines opened inside it (a script's) join it.
    // namesModel: the line addresses a model, so its small state may change.
    class LineScope {
    public:
        LineScope(EditJournal& journal, bool namesModel);
        ~LineScope();
        LineScope(const LineScope&) = delete;
        LineScope& operator=(const LineScope&) = delete;

    private:
        EditJournal& journal_;
    };

    // Before a command changes the bulk data (JournalBulk bits) of the model.
    void willChange(velModel& model, unsigned kinds);
    // Around a load, append or reload into the model: ends its history.
    void beforeLoad();
    void afterLoad(velModel& model);
    // Around a change of the scene origin: the stored matrices are re-expressed, not edited.
    void beforeOriginChange();
    void afterOriginChange();
    // The model was written whole to a file: its current state is its saved one.
    void markSaved(velModel& model);

    // Undo or redo one step; false (with out set to the reason) when there is none.
    bool undo(std::string& out);
    bool redo(std::string& out);
    // The name of the step undo or redo would act on; empty when none.
    std::string undoLabel() const;
    std::string redoLabel() const;

    void setMemoryLimit(uint64_t bytes);
    uint64_t memoryLimit() const { return limit_; }
    uint64_t memoryUsed() const { return used_; }
    size_t undoCount() const { return applied_; }
    size_t redoCount() const { return steps_.size() - applied_; }

    // Whether the model (any model) has edits its file does not hold.
    bool edited(const velModel& model) const;
    bool anyEdited() const;

private:
    struct Step {
        uint64_t id = 0;
        std::string label;
        std::vector<ModelStep> parts;
        size_t bytes = 0;
    };

    ModelKept& kept(velModel& model);
    const ModelKept* findKept(const velModel& model) const;
    void trackNewModels();
    void flush();
    void addStep(Step step);
    void dropOldest();
    // Drops the model's parts of every step; returns how many there were.
    size_t forgetModel(const velModel& model);
    size_t slotOf(const velModel& model) const;
    bool inScene(const velModel* model) const;  // compares addresses only

    Engine& engine_;
    std::deque<ModelKept> kept_;  // a deque: references stay valid as models come
    std::deque<Step> steps_;
    size_t applied_ = 0;  // steps_[0, applied_) are applied, the rest can be redone
    uint64_t nextId_ = 1;
    uint64_t limit_ = kDefaultMemory;
    uint64_t used_ = 0;
    unsigned depth_ = 0;
    bool namesModel_ = false;
};
