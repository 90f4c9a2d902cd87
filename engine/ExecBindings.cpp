// `bind`, `keymap NAME bind` and `keymap activate`.
#include <cstdlib>

#include "cli/TokenIds.h"
#include "engine/CliController.h"
#include "engine/ExecutorBlocks.h"
#include "engine/TokenReaders.h"

namespace {

// Press or release picks its slot, anything else binds the hold slot. A missing key code binds
// empty text and a missing command binds "camera advance".
void bindKeyFromLine(CliController& controller, velCliThread& line) {
    KeySlot slot = hasToken(line, tok::BindPress)     ? KeySlot::Press
                   : hasToken(line, tok::BindRelease) ? KeySlot::Release
                                                      : KeySlot::Hold;
    controller.bindKey(tokenTextOr(line, tok::KeymapName, nullptr),
                       tokenTextOr(line, tok::KeyCode, ""), slot,
                       tokenTextOr(line, tok::BoundCommand, "camera advance"));
}

void bindDragFromLine(CliController& controller, velCliThread& line) {
    Keymap* k = controller.findOrCreateKeymap(tokenTextOr(line, tok::KeymapName, nullptr));
    unsigned button = static_cast<unsigned>(tokenInt(line, tok::DragButton, 0));
    unsigned shift = hasToken(line, tok::DragShift) ? 1 : 0;
    unsigned axis = static_cast<unsigned>(tokenInt(line, tok::DragAxis, 0));
    // An out-of-range button or an axis above 1 drops the binding, but the named keymap has
    // already been found or created by then.
    if (button >= Keymap::kButtons || axis > 1) return;
    k->dragActions[button][shift][axis] = static_cast<uint8_t>(tokenInt(line, tok::DragAction, 0));
    k->dragFactors[button][shift][axis] =
        std::strtof(tokenTextOr(line, tok::DragFactor, "0.1"), nullptr);
}

}  // namespace

// The key code is checked first, so a line with both a key code and a drag action binds only the
// key. False means neither was present.
bool runBindingBlock(CliController& controller, velCliThread& line) {
    if (hasToken(line, tok::KeyCode)) {
        bindKeyFromLine(controller, line);
        return true;
    }
    if (hasToken(line, tok::DragAction)) {
        bindDragFromLine(controller, line);
        return true;
    }
    return false;
}

void runKeymapActivateBlock(CliController& controller, velCliThread& line) {
    if (!hasToken(line, tok::KeymapActivate)) return;
    // An unknown keymap name leaves the active keymap unchanged.
    if (Keymap* k = controller.findKeymap(tokenTextOr(line, tok::KeymapName, nullptr)))
        controller.activeKeymap = k;
}
