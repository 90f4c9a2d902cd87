/*
 * Keeps one shared PartialLoad record for the program; each scope saves the record it replaces and
 * puts it back when destroyed, so nested loads restore correctly.
 */
#include "model/PartialLoad.h"

namespace {

PartialLoad& current() {
    static PartialLoad value;
    return value;
}

}  // namespace

const PartialLoad& partialLoad() { return current(); }

PartialLoadScope::PartialLoadScope(const velModel& model) : outer_(current()) {
    current() = {&model, 0, 0};
}

PartialLoadScope::~PartialLoadScope() { current() = outer_; }

void PartialLoadScope::filled(uint32_t first, uint32_t count) {
    PartialLoad& load = current();
    load.first = first;
    load.count = count;
}
