/*
 * Keeps one ModelKept record per model, holding its last known state and version, plus a deque of
 * Steps made of per-model parts, and an applied_ count that splits undoable steps from redoable
 * ones. LineScope raises a depth counter. When the outermost scope ends, flush diffs every model
 * against its record and turns all differences into one Step through addStep. Undo and redo flush
 * first, then apply a step's parts backwards or forwards and retake each touched model's kept
 * state and version. Memory is counted per step in bytes and trimmed from the oldest end.
 */
#include "engine/EditJournal.h"

#include <cstddef>
#include <utility>

#include "engine/Engine.h"
#include "engine/MessageLog.h"
#include "model/velModel.h"

namespace {

// Joins parts with ", " and lowers the first letter of each later part when it is an ASCII
// capital: "Colour" after "Move" gives "Move, colour".
void joinLabel(std::string& label, const std::string& part) {
    if (label.empty()) {
        label = part;
        return;
    }
    label += ", ";
    label += char(part[0] >= 'A' && part[0] <= 'Z' ? part[0] - 'A' + 'a' : part[0]);
    label += part.substr(1);
}

// Divides by 2^20, so 268435456 bytes gives 256.
double megabytes(uint64_t bytes) { return double(bytes) / double(1 << 20); }

}  // namespace

EditJournal::EditJournal(Engine& engine) : engine_(engine) {}

EditJournal::~EditJournal() = default;

EditJournal::LineScope::LineScope(EditJournal& journal, bool namesModel) : journal_(journal) {
    // Nested scopes only add to the depth. namesModel stays set from any scope until flush clears
    // it.
    ++journal_.depth_;
    journal_.namesModel_ = journal_.namesModel_ || namesModel;
}

EditJournal::LineScope::~LineScope() {
    if (--journal_.depth_ == 0) journal_.flush();
}

// Searches by address. On first sight a model's current state is kept, and a fresh id becomes both
// its version and its saved version, so a new model counts as unedited.
ModelKept& EditJournal::kept(velModel& model) {
    for (ModelKept& k : kept_)
        if (k.model == &model) return k;
    kept_.emplace_back();
    ModelKept& k = kept_.back();
    k.model = &model;
    keepState(k);
    k.version = k.savedVersion = nextId_++;
    return k;
}

const ModelKept* EditJournal::findKept(const velModel& model) const {
    for (const ModelKept& k : kept_)
        if (k.model == &model) return &k;
    return nullptr;
}

// Returns 0 for a model that is not in the scene, the same as slot 0.
size_t EditJournal::slotOf(const velModel& model) const {
    for (size_t i = 0; i < engine_.models.size(); ++i)
        if (engine_.models[i].get() == &model) return i;
    return 0;
}

void EditJournal::trackNewModels() {
    // Models added since the last flush get a record here, before diffing, so their present state
    // is the baseline rather than an edit.
    for (auto& m : engine_.models) kept(*m);
}

void EditJournal::willChange(velModel& model, unsigned kinds) { takeBefore(kept(model), kinds); }

void EditJournal::flush() {
    trackNewModels();
    Step step;
    for (ModelKept& k : kept_) {
        ModelStep part = diffModel(k, namesModel_);
        if (!part.empty()) step.parts.push_back(std::move(part));
    }
    namesModel_ = false;
    if (!step.parts.empty()) addStep(std::move(step));
}

void EditJournal::addStep(Step step) {
    step.id = nextId_++;
    // The size is the Step header, plus each part's bytes, plus the label's capacity.
    step.bytes = sizeof(Step);
    for (ModelStep& part : step.parts) {
        ModelKept& k = kept(*part.model);
        // Each part keeps the model's version from before this step, for undo to restore; the
        // model then takes the step's id.
        part.priorVersion = k.version;
        k.version = step.id;
        joinLabel(step.label, part.label(slotOf(*part.model)));
        step.bytes += part.bytes();
    }
    step.bytes += step.label.capacity();
    // A new step first discards every redoable step and subtracts their bytes.
    while (steps_.size() > applied_) {
        used_ -= steps_.back().bytes;
        steps_.pop_back();
    }
    used_ += step.bytes;
    steps_.push_back(std::move(step));
    ++applied_;
    while (used_ > limit_ && !steps_.empty()) dropOldest();
}

void EditJournal::dropOldest() {
    if (applied_ == 0) {
        // Only steps to redo are left, and each needs the one before it.
        logLine(1, "Undo: %zu steps to redo dropped to stay within %.0f MB", steps_.size(),
                megabytes(limit_));
        steps_.clear();
        used_ = 0;
        return;
    }
    logLine(1, "Undo: oldest step \"%s\" dropped to stay within %.0f MB",
            steps_.front().label.c_str(), megabytes(limit_));
    used_ -= steps_.front().bytes;
    // When applied_ is above zero the front step is always an applied one, so applied_ drops with
    // it.
    steps_.pop_front();
    --applied_;
}

void EditJournal::setMemoryLimit(uint64_t bytes) {
    limit_ = bytes;
    while (used_ > limit_ && !steps_.empty()) dropOldest();
}

size_t EditJournal::forgetModel(const velModel& model) {
    size_t kept = 0, appliedKept = 0, dropped = 0;
    // used_ is recounted from the steps that remain.
    used_ = 0;
    for (size_t i = 0; i < steps_.size(); ++i) {
        Step& s = steps_[i];
        std::vector<ModelStep> parts;
        for (ModelStep& p : s.parts)
            if (p.model != &model) parts.push_back(std::move(p));
        const size_t gone = s.parts.size() - parts.size();
        dropped += gone;
        s.parts = std::move(parts);  // the old parts were moved from
        // A step with no parts left is not moved into the compacted range, so the resize removes
        // it.
        if (s.parts.empty()) continue;
        // Only the steps that lost parts get their label and size rebuilt.
        if (gone) {
            s.label.clear();
            s.bytes = sizeof(Step);
            for (const ModelStep& p : s.parts) {
                joinLabel(s.label, p.label(slotOf(*p.model)));
                s.bytes += p.bytes();
            }
        }
        // Counting the survivors that lie before applied_ keeps the boundary between applied and
        // redoable steps in the same place among them.
        if (i < applied_) ++appliedKept;
        used_ += s.bytes;
        if (kept != i) steps_[kept] = std::move(s);  // never onto itself: that empties it
        ++kept;
    }
    steps_.resize(kept);
    applied_ = appliedKept;
    return dropped;
}

void EditJournal::beforeLoad() { flush(); }

bool EditJournal::inScene(const velModel* model) const {
    for (const auto& m : engine_.models)
        if (m.get() == model) return true;
    return false;
}

void EditJournal::afterLoad(velModel& model) {
    const size_t dropped = forgetModel(model);
    // A model loaded for a new slot joins the scene only if its load worked (and is kept
    // at the next line); a failed one is gone by then, so nothing may point at it.
    for (size_t i = 0; i < kept_.size(); ++i)
        if (!inScene(kept_[i].model)) kept_.erase(kept_.begin() + std::ptrdiff_t(i--));
    for (ModelKept& k : kept_) keepState(k);  // the load may have moved the scene origin
    // After a failed load the model is not in the scene, so no record is made for it.
    if (!inScene(&model)) return;
    ModelKept& k = kept(model);
    keepState(k);
    // A fresh id becomes both the version and the saved version, so the reloaded model counts as
    // saved.
    k.version = k.savedVersion = nextId_++;
    if (dropped)
        logLine(1, "Undo history of model %zu ends: its data was loaded again (%zu steps)",
                slotOf(model), dropped);
}

void EditJournal::beforeOriginChange() { flush(); }

void EditJournal::afterOriginChange() {
    // Only the kept states are retaken here; versions are left as they are.
    for (ModelKept& k : kept_) keepState(k);
}

void EditJournal::markSaved(velModel& model) {
    flush();
    ModelKept& k = kept(model);
    k.savedVersion = k.version;
}

bool EditJournal::undo(std::string& out) {
    flush();
    if (applied_ == 0) {
        out = "Nothing to undo";
        return false;
    }
    // A step's parts are undone in reverse order, the last part first.
    Step& s = steps_[--applied_];
    for (size_t i = s.parts.size(); i-- > 0;) {
        const ModelStep& p = s.parts[i];
        applyStep(p, false);
        ModelKept& k = kept(*p.model);
        keepState(k);
        // Retaking the state after applying makes the next flush find no difference. The version
        // returns to priorVersion, which may equal savedVersion again, making the model unedited.
        k.version = p.priorVersion;
    }
    engine_.redraw = 1;
    out = s.label;
    return true;
}

bool EditJournal::redo(std::string& out) {
    flush();
    if (applied_ == steps_.size()) {
        out = "Nothing to redo";
        return false;
    }
    Step& s = steps_[applied_++];
    for (const ModelStep& p : s.parts) {
        applyStep(p, true);
        ModelKept& k = kept(*p.model);
        keepState(k);
        // After a redo the model's version is the step's id, as when the step was first added.
        k.version = s.id;
    }
    engine_.redraw = 1;
    out = s.label;
    return true;
}

// steps_[applied_ - 1] is the last applied step.
std::string EditJournal::undoLabel() const { return applied_ ? steps_[applied_ - 1].label : ""; }

std::string EditJournal::redoLabel() const {
    return applied_ < steps_.size() ? steps_[applied_].label : "";
}

bool EditJournal::edited(const velModel& model) const {
    const ModelKept* k = findKept(model);
    // A model the journal has never seen has no record and counts as unedited.
    return k && k->version != k->savedVersion;
}

bool EditJournal::anyEdited() const {
    for (const ModelKept& k : kept_)
        if (k.version != k.savedVersion) return true;
    return false;
}
