// `undo`, `redo`, `set undo-memory N`, and the table of the command words that change a
// model's bulk data, so that the edit journal takes its before-images first.
#include <string>

#include "cli/TokenIds.h"
#include "cli/velCliThread.h"
#include "engine/EditJournal.h"
#include "engine/Engine.h"
#include "engine/ExecutorBlocks.h"
#include "engine/TokenReaders.h"

namespace {

// A word (with the word it needs beside it, 0 for none) and the bulk data it changes.
// A new command that changes deletion marks, colours or normals belongs here: without an
// entry its change is not undoable.
struct BulkWord {
    uint16_t id;
    uint16_t with;
    unsigned kinds;
};

constexpr BulkWord kBulkWords[] = {
    {tok::Delete, tok::Selection, BulkDeleted},   // selection delete
    {tok::UndeleteAll, 0, BulkDeleted},           // selection undelete-all
    {tok::Recolor, 0, BulkColours},               // recolor, reproject recolor-projectable
    {tok::DeleteUncolorable, 0, BulkDeleted},     // recolor from FILE ...
    {tok::UndeleteColorable, 0, BulkDeleted},     //
    {tok::GrayUncolorable, 0, BulkColours},       //
    {tok::ComputeNormals, 0, BulkNormals},        // compute-normals
    {tok::DeleteUnprojectable, 0, BulkDeleted},   // reproject ...
    {tok::UndeleteColorableCam, 0, BulkDeleted},  //
    {tok::GrayUnprojectable, 0, BulkColours},     //
};

void report(Engine& engine, velCliThread& line, bool done, const char* verb,
            const std::string& what) {
    if (!done) {
        line.print("%s\r\n", what.c_str());
        return;
    }
    line.print("%s: %s\r\n", verb, what.c_str());
    engine.setStatus("%s: %s", verb, what.c_str());
}

void setUndoMemory(Engine& engine, velCliThread& line) {
    const int32_t mb = tokenInt(line, tok::UndoMegabytes, -1);
    if (mb < 0) {
        line.print("Undo memory is a number of megabytes, 0 or more\r\n");
        return;
    }
    engine.journal->setMemoryLimit(uint64_t(mb) << 20);
    line.print("Undo memory: %d MB\r\n", mb);
}

}  // namespace

bool runUndoBlock(Engine& engine, velCliThread& line) {
    if (hasToken(line, tok::UndoMemory)) setUndoMemory(engine, line);
    const bool undo = hasToken(line, tok::Undo);
    if (!undo && !hasToken(line, tok::Redo)) return false;
    std::string what;
    const bool done = undo ? engine.journal->undo(what) : engine.journal->redo(what);
    report(engine, line, done, undo ? "Undone" : "Redone", what);
    return true;
}

void noteBulkEdits(Engine& engine, const velCliThread& line, velModel& model) {
    unsigned kinds = 0;
    for (const BulkWord& w : kBulkWords)
        if (hasToken(line, w.id) && (w.with == 0 || hasToken(line, w.with))) kinds |= w.kinds;
    if (kinds) engine.journal->willChange(model, kinds);
}
