/*
 * Turns tree context-menu choices into Engine command texts and direct model changes.
 * runTreeMenuCommand is the main path. It checks that the id belongs to the item kind's menu,
 * which offeredFor rebuilds from the same tables treeMenuEntries uses, and that the item is still
 * current. It then runs each text from treeCommandTexts through runFormatted, explains silent
 * no-ops on the status line, updates the caller's TreeState and reports the dialog, browser title
 * and resyncs the shell should perform. The dialog helpers convert between stored and real
 * coordinates and apply their results as commands, except deleting a point whose name no command
 * can carry.
 */
#include "engine/TreeCommands.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "engine/CommandText.h"
#include "engine/EditJournal.h"
#include "engine/Engine.h"
#include "engine/TreeImages.h"
#include "model/Geometry.h"
#include "model/ModelDisplay.h"
#include "model/ModelOrigin.h"
#include "model/SavedPoints.h"
#include "model/Transform.h"
#include "model/velModel.h"

namespace {

// Menus are assembled from these fixed tables in order. A model's menu is split around the
// centre-line entries and the edit toggle: the head ends inside the open Display submenu, the
// middle starts by closing it and ends inside Transform, and the tail closes that.
const TreeMenuEntry kCategoryMenu[] = {{TreeResync, "Resync tree", ""}};

const TreeMenuEntry kOrderMenu[] = {
    {TreeSubmenu, "Order by", ""},
    {TreeOrderName, "Filename", "Order images by file name"},
    {TreeOrderIndex, "Index", "Revert to original order from NVM file"},
    {TreeOrderDepth, "Depth", "Order images by depth relative to camera"},
    {TreeOrderDistance, "Distance", "Find images closest to camera"},
    {TreeOrderSeen, "Seen features", "Order images by seen features"},
    {TreeSubmenuEnd, "", ""},
};

const TreeMenuEntry kModelMenuHead[] = {
    {TreeSetMaster, "Set as master", ""},
    {TreeSubmenu, "Display", ""},
    {TreeDisplayNone, "None", ""},
    {TreeDisplayPoints, "Points", ""},
    {TreeDisplayEdges, "Edges", ""},
    {TreeDisplayFaces, "Faces", ""},
    {TreeWallsOn, "Walls", "Show the passage walls from the survey's cross-sections"},
    {TreeWallsOff, "No walls", "Hide the passage walls"},
};

const TreeMenuEntry kModelMenuMiddle[] = {
    {TreeSubmenuEnd, "", ""},
    {TreeSubmenu, "Selection", ""},
    {TreeFitPlane, "Fit plane", ""},
    {TreeSaveSelection, "Save as...", ""},
    {TreeResetSelection, "Reset", ""},
    {TreeDeleteSelection, "Delete", ""},
    {TreeSubmenuEnd, "", ""},
    {TreeSubmenu, "Transform", ""},
    {TreeMatrix, "Transformation matrix...", ""},
    {TreeTransformToMaster, "Transform to master", ""},
    {TreeResetTransform, "Reset", ""},
};

const TreeMenuEntry kModelMenuTail[] = {
    {TreeSubmenuEnd, "", ""},
    {TreeModelInfo, "Information...", ""},
    {TreeAddPoint, "Add point...", ""},
    {TreeAppendData, "Append data...", ""},
    {TreeReplaceData, "Replace data...", ""},
    {TreeSaveModel, "Save as...", ""},
    {TreeComputeNormals, "Compute normals", ""},
    {TreeSetGray, "Set to gray", ""},
    {TreeRevert, "Revert", "Reload the source file"},
};

const TreeMenuEntry kPointMenu[] = {
    {TreeEditPoint, "Edit point...", ""},
    {TreeDeletePoint, "Delete point", ""},
};

const TreeMenuEntry kImageMenu[] = {
    {TreeAssumePose, "Assume pose", "Set caver camera to wherever this picture was taken"},
    {TreeSelectSeen, "Select seen", "Select model points seen by this camera"},
    {TreeRecolorSeen, "Recolor seen", "Set model color from this camera"},
    {TreeDeleteInvisible, "Delete invisible", "Delete points not seen by this camera"},
    {TreeGrayInvisible, "Set invisible to gray", "Set points not seen by this camera to gray"},
    {TreeImageInfo, "Information...", "Show information on this NVM camera"},
};

// Copies a whole table; N is deduced from the array type, so a table can grow without a separate
// count.
template <size_t N>
void append(std::vector<TreeMenuEntry>& out, const TreeMenuEntry (&entries)[N]) {
    out.insert(out.end(), entries, entries + N);
}

// Every format receives both a and b. A format with fewer %d ignores the extra arguments, as
// printf allows, and output longer than the 128-byte buffer is truncated.
std::string format(const char* fmt, int a, int b = 0) {
    char text[128];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// Commands that take the item's index (a) and nothing else.
struct IndexCommand {
    int id;
    const char* format;
};
// treeCommandTexts searches this linearly and returns the first match, so each id appears once. In
// the camera formats, %d is the camera index; the order-by lines use no argument and always
// address model 0.
const IndexCommand kIndexCommands[] = {
    {TreeDisplayNone, "model %d display none\n"},
    {TreeDisplayPoints, "model %d display points\n"},
    {TreeDisplayFaces, "model %d display faces\n"},
    {TreeDisplayEdges, "model %d display edges\n"},
    {TreeWallsOn, "model %d display walls on\n"},
    {TreeWallsOff, "model %d display walls off\n"},
    {TreeFitPlane, "model %d selection fit-plane\n"},
    {TreeResetSelection, "model %d selection reset\n"},
    {TreeDeleteSelection, "model %d selection delete\n"},
    {TreeModelInfo, "model %d info\n"},
    {TreeComputeNormals, "model %d compute-normals\n"},
    {TreeSetGray, "model %d recolor 192 192 192 255\n"},
    {TreeResetTransform, "model %d transform matrix x 1 0 0 0 y 0 1 0 0 z 0 0 1 0\n"},
    {TreeOrderName, "model 0 nvm camera order-by name\n"},
    {TreeOrderIndex, "model 0 nvm camera order-by index\n"},
    {TreeOrderSeen, "model 0 nvm camera order-by seen\n"},
    {TreeOrderDepth, "model 0 nvm camera order-by depth\n"},
    {TreeOrderDistance, "model 0 nvm camera order-by distance\n"},
    {TreeImageInfo, "model 0 nvm camera %d diag info\n"},
    {TreeSelectSeen, "model 0 nvm camera %d reproject mark-projectable\n"},
    {TreeRecolorSeen, "model 0 nvm camera %d reproject recolor-projectable\n"},
    {TreeDeleteInvisible, "model 0 nvm camera %d reproject delete-unprojectable\n"},
    {TreeGrayInvisible, "model 0 nvm camera %d reproject gray-unprojectable\n"},
    {TreeShowNames, "model %d display labels on\n"},
    {TreeHideNames, "model %d display labels off\n"},
    {TreeShowSplays, "model %d display splays on\n"},
    {TreeHideSplays, "model %d display splays off\n"},
};

// The centre-line switches of a model's Display submenu.
void appendCentreLineEntries(std::vector<TreeMenuEntry>& menu, const velModel* m) {
    // The menus built for offeredFor pass no model and get no centre-line entries; offeredFor
    // accepts those ids separately.
    if (m == nullptr) return;
    // A default-constructed options value supplies the defaults. A switch is offered when the
    // model has stations or splay legs, or when its setting already differs from the default, so
    // it can always be switched back.
    const ModelDisplayOptions fresh;
    if (!m->stations.empty() || m->display.labels != fresh.labels) {
        // Each entry shows the opposite of the current state: with labels on, the menu offers
        // "Hide station names".
        menu.push_back(m->display.labels ? TreeMenuEntry{TreeHideNames, "Hide station names", ""}
                                         : TreeMenuEntry{TreeShowNames, "Show station names", ""});
    }
    if (m->display.splays != fresh.splays || hasLegKind(*m, LegSplay)) {
        menu.push_back(m->display.splays ? TreeMenuEntry{TreeHideSplays, "Hide splays", ""}
                                         : TreeMenuEntry{TreeShowSplays, "Show splays", ""});
    }
}

bool inMenu(const std::vector<TreeMenuEntry>& menu, int id) {
    return std::any_of(menu.begin(), menu.end(),
                       [id](const TreeMenuEntry& e) { return e.id == id; });
}

bool isOneOf(int id, std::initializer_list<int> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Every id the item's kind offers, whichever variant of its menu was shown.
bool offeredFor(int kind, int id) {
    // Category ids are checked against the Images variant, a superset of the other, so the Order
    // by ids pass for either category. Model items accept both edit toggles and all four
    // centre-line toggles, whichever ones the shown menu held.
    if (kind == ItemCategory) return inMenu(treeMenuEntries(kind, true, false), id);
    if (kind == ItemModel)
        return inMenu(treeMenuEntries(kind, false, false), id) ||
               isOneOf(id, {TreeStopEditing, TreeShowNames, TreeHideNames, TreeShowSplays,
                            TreeHideSplays});
    return inMenu(treeMenuEntries(kind, false, false), id);
}

// These ids need user input before anything acts. treeCommandTexts has no text for them, so
// nothing runs, and the shell opens the returned dialog.
TreeDialog dialogOf(int id) {
    switch (id) {
    case TreeSaveSelection: return TreeDialog::SaveSelection;
    case TreeAppendData: return TreeDialog::AppendData;
    case TreeReplaceData: return TreeDialog::ReplaceData;
    case TreeSaveModel: return TreeDialog::SaveModel;
    case TreeMatrix: return TreeDialog::Matrix;
    case TreeAddPoint: return TreeDialog::AddPoint;
    case TreeEditPoint: return TreeDialog::EditPoint;
    default: return TreeDialog::None;
    }
}

// The state changes that need no command text.
void changeTreeState(Engine& engine, TreeState& state, int id, const TreeItemRef& item,
                     TreeOutcome& out) {
    // Runs after the command texts. Set master and the edit toggles only change TreeState; the
    // resync flags ask the shell to rebuild the items that show such state.
    if (id == TreeSetMaster) state.masterModel = item.index;
    if (id == TreeEditWithMouse) state.editedModel = item.index;
    if (id == TreeStopEditing) state.editedModel = -1;
    // Point deletion runs here rather than as a command text, so deleteTreePoint can also handle
    // names no command can carry; both resync flags are set for it.
    if (id == TreeDeletePoint) deleteTreePoint(engine, item.index, item.name);
    out.resyncModels = isOneOf(id, {TreeSetMaster, TreeEditWithMouse, TreeStopEditing,
                                    TreeDeletePoint, TreeResync, TreeRevert});
    out.resyncImages = isOneOf(id, {TreeDeletePoint, TreeResync, TreeOrderName, TreeOrderIndex,
                                    TreeOrderSeen, TreeOrderDepth, TreeOrderDistance, TreeRevert});
}

// Saved points whose names lie under the survey: the prefix, then the separator.
size_t surveyStationCount(const velModel& model, const std::string& survey) {
    // savedPoints is ordered, so every name starting with the prefix lies in one run from
    // lower_bound on, and the loop stops at the first name without it. With survey "a" and
    // separator ".", "a.1" and "a.2" count, but "ab.1" does not.
    const std::string prefix = survey + model.pointSeparator;
    size_t n = 0;
    for (auto it = model.savedPoints.lower_bound(prefix);
         it != model.savedPoints.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        ++n;
    return n;
}

size_t sharedPointNames(const velModel& a, const velModel& b) {
    size_t n = 0;
    // Counts each name of a that b also holds, using b's count for the lookup.
    for (const auto& entry : a.savedPoints) n += b.savedPoints.count(entry.first);
    return n;
}

// `selection fit-plane` and `transform to` stay silent when they have nothing to act on
// (scripts rely on it); the tree, where a user chose them, says why.
void explainNothingDone(Engine& engine, int id, int a, int master) {
    // Called after the command ran, so planeValid reflects the state the fit left behind. Only Fit
    // plane and Transform to master produce a message.
    const velModel* m = treeModel(engine, a);
    if (!m) return;
    if (id == TreeFitPlane && !m->planeValid)
        engine.setStatus("Fit plane: no point of model %d is selected", a);
    const velModel* target = treeModel(engine, master);
    if (id != TreeTransformToMaster || !target) return;
    const size_t shared = sharedPointNames(*m, *target);
    // Three shared names is the threshold the message states. With 2 it reads "shares 2 point
    // names"; with 1 it reads "1 point name".
    if (shared < 3)
        engine.setStatus(
            "Transform to master: model %d shares %zu point name%s with master model %d, 3 are "
            "needed",
            a, shared, shared == 1 ? "" : "s", master);
}

// Only the two info commands ask for a log browser; every other id leaves the title null.
const char* browserTitleOf(int id) {
    if (id == TreeModelInfo) return "Model information";
    if (id == TreeImageInfo) return "NVM Camera Information";
    return nullptr;
}

}  // namespace

std::vector<TreeMenuEntry> treeMenuEntries(int kind, bool imagesItem, bool editing,
                                           const velModel* model) {
    std::vector<TreeMenuEntry> menu;
    // Any kind not listed below gets an empty menu, so offeredFor rejects every id for it.
    switch (kind) {
    case ItemCategory:
        append(menu, kCategoryMenu);
        if (imagesItem) append(menu, kOrderMenu);
        break;
    case ItemModel:
        append(menu, kModelMenuHead);
        appendCentreLineEntries(menu, model);
        append(menu, kModelMenuMiddle);
        // Exactly one of the two edit entries appears, chosen by whether this model is the edited
        // one.
        if (editing) menu.push_back({TreeStopEditing, "Stop editing", ""});
        else menu.push_back({TreeEditWithMouse, "Edit with mouse", ""});
        append(menu, kModelMenuTail);
        break;
    case ItemPoint: append(menu, kPointMenu); break;
    case ItemImage: append(menu, kImageMenu); break;
    default: break;
    }
    return menu;
}

velModel* treeModel(const Engine& engine, int index) {
    // A negative or past-the-end index gives null, so callers can pass -1 or a stale index without
    // checking it first.
    if (index < 0 || static_cast<size_t>(index) >= engine.models.size()) return nullptr;
    return engine.models[static_cast<size_t>(index)].get();
}

bool treeItemCurrent(const Engine& engine, const TreeItemRef& item) {
    switch (item.kind) {
    // Category items never go stale. Survey items only need their model to exist; their stations
    // are not checked.
    case ItemCategory: return true;
    case ItemModel:
    case ItemSurvey: return treeModel(engine, item.index) != nullptr;
    case ItemPoint: {
        const velModel* m = treeModel(engine, item.index);
        return m && m->savedPoints.count(item.name) != 0;
    }
    // An image item stays current only while the same index still carries the camera file name
    // recorded at the last resync.
    case ItemImage: return treeCameraCurrent(engine, item.index, item.cameraName);
    default: return false;
    }
}

std::vector<std::string> treeCommandTexts(int id, int a, int masterModel,
                                          const std::string& fileName) {
    // Table ids come first. The three ids after the loop need a second number, an appended file
    // name or two commands; any other id yields no text.
    for (const IndexCommand& c : kIndexCommands)
        if (c.id == id) return {format(c.format, a)};
    if (id == TreeTransformToMaster) return {format("model %d transform to %d\n", a, masterModel)};
    // The file name is appended outside format, so its length is not limited by the 128-byte
    // buffer.
    if (id == TreeRevert) return {format("model %d load from ", a) + fileName + "\n"};
    // Two commands, run in this order: move to the camera's pose, then switch to the caver view.
    if (id == TreeAssumePose)
        return {format("model 0 nvm camera %d see\n", a), "view switch caver\n"};
    return {};
}

TreeOutcome runTreeMenuCommand(Engine& engine, TreeState& state, int id, const TreeItemRef& item) {
    TreeOutcome out;
    // An id that is not in this kind's menu returns a default outcome: nothing runs and no resync
    // is requested.
    if (!offeredFor(item.kind, id)) return out;
    // A stale item runs nothing, because its index may now name a different model or camera, and
    // asks for both branches to be rebuilt.
    if (!treeItemCurrent(engine, item)) {
        out.resyncModels = out.resyncImages = true;
        return out;
    }
    // A master chosen before models went away falls back to model 0.
    if (id == TreeTransformToMaster && treeModel(engine, state.masterModel) == nullptr)
        state.masterModel = 0;
    // Category items act on model 0 for the order-by commands. An image item's index is a camera
    // index, so no model is looked up for it and fileName stays empty.
    const int a = item.kind == ItemCategory ? 0 : item.index;
    const velModel* model = item.kind == ItemImage ? nullptr : treeModel(engine, a);
    const std::string fileName = model ? model->fileName : std::string();
    // Only the last command's output is kept; for Assume pose that is the output of the view
    // switch.
    for (const std::string& text : treeCommandTexts(id, a, state.masterModel, fileName))
        out.output = engine.runFormatted("%s", text.c_str());
    // Runs even when no text was composed; it reacts only to Fit plane and Transform to master.
    explainNothingDone(engine, id, a, state.masterModel);
    changeTreeState(engine, state, id, item, out);
    out.dialog = dialogOf(id);
    out.browserTitle = browserTitleOf(id);
    return out;
}

// Bytes at or below space cover blanks and control characters, and 0x7f is DEL. Bytes from 0x80 up
// pass, which lets UTF-8 names through.
bool pointNameUsable(const std::string& name) {
    if (name.empty() || name.size() > kMaxPointName) return false;
    for (unsigned char c : name)
        if (c <= ' ' || c == 0x7f || c == '?') return false;
    return true;
}

bool treePointValues(const Engine& engine, int model, const std::string& name, bool adding,
                     TreeRealPoint& out) {
    const velModel* m = treeModel(engine, model);
    if (!m) return false;
    // Adding starts from the marker point's stored position; editing replaces it with the named
    // saved point. Both go through realPoint to get real coordinates.
    velGenericPoint p{m->markerPoint.x, m->markerPoint.y, m->markerPoint.z};
    if (!adding) {
        const auto found = m->savedPoints.find(name);
        if (found == m->savedPoints.end()) return false;
        p = found->second;
    }
    double at[3];
    realPoint(*m, p, at);
    out = {at[0], at[1], at[2]};
    return true;
}

bool treeMatrixValues(const Engine& engine, int model, double working[16]) {
    const velModel* m = treeModel(engine, model);
    if (!m) return false;
    double rows[12];
    realMatrixRows(*m, rows);
    // rows holds the 3x4 placement row-major (element r,c at 4*r+c), and working is column-major
    // 4x4 (element r,c at 4*c+r). So the x translation rows[3] lands in working[12], and the
    // bottom row 0 0 0 1 sits at indexes 3, 7, 11 and 15.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) working[4 * c + r] = rows[4 * r + c];
    working[3] = working[7] = working[11] = 0.0;
    working[15] = 1.0;
    return true;
}

bool addTreePoint(Engine& engine, int model, const std::string& name, const TreeRealPoint& p) {
    // The name is checked before anything runs, because the composed command names the point by a
    // single word.
    if (!treeModel(engine, model) || !pointNameUsable(name)) return false;
    engine.runFormatted("%s", pointSetCommand(model, name, p.x, p.y, p.z).c_str());
    return true;
}

bool editTreePoint(Engine& engine, int model, const std::string& oldName,
                   const std::string& newName, const TreeRealPoint& p) {
    velModel* m = treeModel(engine, model);
    if (!m || !pointNameUsable(newName) || m->savedPoints.count(oldName) == 0) return false;
    // A rename runs two steps, deleting the old name and then setting the new one. With equal
    // names only the set runs, which moves the point.
    if (oldName != newName) deleteTreePoint(engine, model, oldName);
    engine.runFormatted("%s", pointSetCommand(model, newName, p.x, p.y, p.z).c_str());
    return true;
}

bool deleteTreePoint(Engine& engine, int model, const std::string& name) {
    velModel* m = treeModel(engine, model);
    if (!m || m->savedPoints.count(name) == 0) return false;
    // A usable name is deleted through a command, like the other dialog steps.
    if (pointNameUsable(name)) {
        engine.runFormatted("%s", pointDeleteCommand(model, name).c_str());
        return true;
    }
    // A station name from a survey file that no command can carry: an undo step of its own.
    EditJournal::LineScope step(*engine.journal, true);
    deleteSavedPoint(*m, name);
    // No command ran, so the redraw request is set by hand.
    engine.redraw = 1;
    return true;
}

bool applyTreeMatrix(Engine& engine, int model, const double working[16], bool compose) {
    velModel* m = treeModel(engine, model);
    if (!m) return false;
    double typed[12], rows[12];
    // Transposes back to row-major 3x4, dropping working's bottom row.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) typed[4 * r + c] = working[4 * c + r];
    // With compose, composeRealRows combines the typed rows with the current real placement.
    // Otherwise the typed rows become the placement, so an identity matrix resets it.
    if (compose) {
        double current[12];
        realMatrixRows(*m, current);
        composeRealRows(typed, current, rows);
    } else {
        std::copy(typed, typed + 12, rows);
    }
    engine.runFormatted("%s", matrixCommand(model, rows).c_str());
    return true;
}

bool applyTreeMatrix(Engine& engine, int model, const float working[16], bool compose) {
    double wide[16];
    // Widens each float to double, element by element, then shares the double path.
    std::copy(working, working + 16, wide);
    return applyTreeMatrix(engine, model, wide, compose);
}

void describeTreeItem(Engine& engine, const TreeItemRef& item) {
    // A stale item leaves the status line unchanged.
    if (!treeItemCurrent(engine, item)) return;
    if (item.kind == ItemImage) {
        describeTreeCamera(engine, item.index);
        return;
    }
    velModel* model = treeModel(engine, item.index);
    if (!model) return;
    if (item.kind == ItemModel) {
        engine.setStatus("Model %d: %d points, %d triangles", item.index,
                         static_cast<int>(model->vertexCount), static_cast<int>(model->faceCount));
    } else if (item.kind == ItemSurvey) {
        const size_t n = surveyStationCount(*model, item.name);
        engine.setStatus("Survey %s: %zu station%s", item.name.c_str(), n, n == 1 ? "" : "s");
    } else if (item.kind == ItemPoint) {
        // at() finds the name here, because treeItemCurrent just confirmed that this model holds
        // it.
        const velGenericPoint& p = model->savedPoints.at(item.name);
        // Both in real coordinates (see model/SceneOrigin.h), the placed one in double.
        double at[3], rows[12], real[3];
        realPoint(*model, p, at);
        realMatrixRows(*model, rows);
        // Applies the 3x4 placement to the model position: real[r] is row r times (x, y, z, 1).
        // With an identity placement, real equals the model position.
        for (int r = 0; r < 3; ++r)
            real[r] = rows[4 * r] * at[0] + rows[4 * r + 1] * at[1] + rows[4 * r + 2] * at[2] +
                      rows[4 * r + 3];
        engine.setStatus("Point %s: model (%.2f %.2f %.2f), real (%.2f %.2f %.2f)",
                         item.name.c_str(), at[0], at[1], at[2], real[0], real[1], real[2]);
        // The marker takes the stored coordinates, the space savedPoints use; treePointValues
        // starts from it when adding a point.
        model->markerPoint.x = p.x;
        model->markerPoint.y = p.y;
        model->markerPoint.z = p.z;
        model->markerPoint.valid = 1;
        engine.redraw = 1;
    }
}

std::vector<std::string> activationTexts(const TreeItemRef& item) {
    // The point name is appended unformatted, as in Revert. Category, model and survey items
    // return no commands, so activating them does nothing.
    if (item.kind == ItemPoint)
        return {format("model %d point ", item.index) + item.name + " see\n",
                "view switch caver\n"};
    if (item.kind == ItemImage)
        return {format("model 0 nvm camera %d set-active\n", item.index), "view switch nvmcam\n"};
    return {};
}

void activateTreeItem(Engine& engine, const TreeItemRef& item) {
    if (!treeItemCurrent(engine, item)) return;
    for (const std::string& text : activationTexts(item)) engine.runFormatted("%s", text.c_str());
}

// Empty for a missing model. The "(editing)" mark compares indexes only, so it follows whichever
// model now holds editedModel's index.
std::string modelItemLabel(const Engine& engine, int index, int editedModel) {
    const velModel* m = treeModel(engine, index);
    if (!m) return {};
    std::string label(m->displayName);
    if (index == editedModel) label += " (editing)";
    return label;
}
