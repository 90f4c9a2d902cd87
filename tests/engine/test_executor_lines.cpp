// Executor block order, bindings and keymaps, the command server object and lines the
// executor accepts without acting, all as command text.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "support/EngineFixture.h"
#include "support/ScratchDir.h"

namespace {

// An OFF mesh with four vertices and two triangles, small enough to load fast.
const char* const kTetra = "OFF\n4 2 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n3 0 2 3\n";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(ExecutorLines, DelayThenCameraOnOneLine) {
    EngineFixture f;
    auto start = std::chrono::steady_clock::now();
    // The delay and the camera command share one line: both run, the wait is at least 120 ms, and
    // one advance moves x by the 0.5 walk step.
    std::string out = f.run("delay 120 camera advance");
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(contains(out, "Unambigious"));
    EXPECT_FLOAT_EQ(f.renderer.x, 0.5f);
    EXPECT_GE(waited, std::chrono::milliseconds(120));

    // A delay of 0 still runs the rest of the line; the second advance brings x to 1.0.
    f.run("delay 0 camera advance");
    EXPECT_FLOAT_EQ(f.renderer.x, 1.0f);
}

TEST(ExecutorLines, CapturedTextHoldsEchoOutputAndPrompt) {
    EngineFixture f;
    // The capture holds the echoed line, CRLF, any output with its own CRLF, then the "# " prompt.
    EXPECT_EQ(f.run("model 0 info"), "model 0 info\r\nModel 0 not loaded\r\n# ");
    EXPECT_EQ(f.run("xyzzy"), "xyzzy\r\nUnambigious command!\r\n# ");
}

TEST(ExecutorLines, ModelSlotAboveCountSaysNotLoadedAndRedraws) {
    ScratchDir dir;
    std::string a = dir.write("a.off", kTetra);
    EngineFixture f;
    f.run("model load from " + a);
    f.run("model load from " + a);
    ASSERT_EQ(f.engine.models.size(), 2u);
    f.engine.redraw = 0;
    // Two models are loaded, so slot 5 is past the end; it gives the message and still redraws.
    std::string out = f.run("model 5 info");
    EXPECT_TRUE(contains(out, "Model 5 not loaded\r\n")) << out;
    EXPECT_EQ(f.engine.redraw, 1);
    // A slot number that wraps to a negative int is still just an unknown slot.
    EXPECT_TRUE(contains(f.run("model 4294967294 info"), "not loaded"));
}

TEST(ExecutorLines, NvmCameraWithoutNvmDataDoesNothingButRedraws) {
    ScratchDir dir;
    EngineFixture f;
    f.run("model load from " + dir.write("a.off", kTetra));
    f.engine.redraw = 0;
    // Nothing is printed between the echo and the prompt.
    std::string out = f.run("model 0 nvm camera 3 set-active");
    EXPECT_EQ(out, "model 0 nvm camera 3 set-active\r\n# ");
    EXPECT_EQ(f.engine.redraw, 1);
}

TEST(ExecutorLines, NvmLoadOfMissingFileSaysWhy) {
    ScratchDir dir;
    EngineFixture f;
    f.run("model load from " + dir.write("a.off", kTetra));
    std::string out = f.run("model 0 nvm load 0 from x.nvm");
    // The message adds the system's error text, and the model keeps no nvm data.
    EXPECT_TRUE(contains(out, "Cannot open x.nvm: No such file or directory\r\n")) << out;
    EXPECT_FALSE(f.engine.models[0]->nvm);
}

struct KeyCase {
    const char* line;
    KeySlot slot;
    unsigned code;
    const char* stored;
};

TEST(ExecutorLines, BindKeysIntoRootKeymap) {
    // A single character binds its own code ('a' is 97, '7' is 55), while longer numbers are
    // parsed with C prefixes: 0x41 is 65 and 010 is octal 8. 321 is stored at 65, that is 321 -
    // 256. "bind hold 7" with no command stores camera advance, and every stored text ends in a
    // carriage return.
    const KeyCase cases[] = {
        {"bind press a model 0 display points", KeySlot::Press, 97, "model 0 display points\r"},
        {"bind press 0x41 camera advance", KeySlot::Press, 65, "camera advance\r"},
        {"bind press 321 x", KeySlot::Press, 65, "x\r"},
        {"bind hold 7", KeySlot::Hold, 55, "camera advance\r"},
        {"bind release 010 view switch plan", KeySlot::Release, 8, "view switch plan\r"},
    };
    for (const KeyCase& c : cases) {
        EngineFixture f;
        f.engine.redraw = 0;
        std::string out = f.run(c.line);
        EXPECT_FALSE(contains(out, "Unambigious")) << c.line;
        EXPECT_EQ(f.engine.redraw, 0) << "binding lines stop before the redraw: " << c.line;
        Keymap* root = f.controller.rootKeymap;
        ASSERT_NE(root, nullptr) << c.line;
        EXPECT_EQ(root->name, "root");
        // The keymap list starts at the root keymap, which the first bind creates.
        EXPECT_EQ(f.controller.keymaps, root);
        const std::string* table = c.slot == KeySlot::Press  ? root->pressCommands
                                   : c.slot == KeySlot::Hold ? root->holdCommands
                                                             : root->releaseCommands;
        EXPECT_EQ(table[c.code], c.stored) << c.line;
    }
}

TEST(ExecutorLines, RebindingReplacesTheText) {
    EngineFixture f;
    f.run("bind press q camera up");
    f.run("bind press q camera down");
    EXPECT_EQ(f.controller.rootKeymap->pressCommands['q'], "camera down\r");
}

TEST(ExecutorLines, NamedKeymapsAndActivation) {
    EngineFixture f;
    f.run("keymap activate caves");
    // Activating a name that no keymap has leaves the active keymap unset.
    EXPECT_EQ(f.controller.activeKeymap, nullptr);
    EXPECT_EQ(f.controller.keymaps, nullptr) << "activate creates nothing";

    f.run("keymap caves bind press q camera up");
    f.run("keymap caves description");
    Keymap* caves = f.controller.findKeymap("caves");
    ASSERT_NE(caves, nullptr);
    EXPECT_EQ(caves->pressCommands['q'], "camera up\r");
    // Binding in a named keymap does not create the root keymap.
    EXPECT_EQ(f.controller.rootKeymap, nullptr);

    f.run("keymap activate caves");
    EXPECT_EQ(f.controller.activeKeymap, caves);
    // Without a name, activate selects the root keymap, and there is none yet.
    f.run("keymap activate");  // no root keymap yet: unchanged
    EXPECT_EQ(f.controller.activeKeymap, caves);
    f.run("bind hold 1");
    f.run("keymap activate");
    EXPECT_EQ(f.controller.activeKeymap, f.controller.rootKeymap);
    EXPECT_EQ(f.controller.keymaps, f.controller.rootKeymap) << "newest keymap first";
    // caves was made first and root later, so root heads the list and links on to caves.
    EXPECT_EQ(f.controller.keymaps->next, caves);
}

TEST(ExecutorLines, DragBindings) {
    EngineFixture f;
    f.engine.redraw = 0;
    f.run("bind drag shift right y-axis 2 pan-y");
    f.run("keymap caves bind drag left x-axis -0.25 camera-yaw");
    EXPECT_EQ(f.engine.redraw, 0);
    Keymap* root = f.controller.rootKeymap;
    ASSERT_NE(root, nullptr);
    // From these two bindings the indices read as button (right 2, left 1), then Shift (1 with
    // it), then axis (y 1, x 0); pan-y is code 11 and camera-yaw code 2, as dragAction uses them.
    EXPECT_EQ(root->dragActions[2][1][1], 11);
    EXPECT_FLOAT_EQ(root->dragFactors[2][1][1], 2.0f);
    // The Shift binding fills only its own slot; the same button and axis without Shift stay 0.
    EXPECT_EQ(root->dragActions[2][0][1], 0);
    Keymap* caves = f.controller.findKeymap("caves");
    ASSERT_NE(caves, nullptr);
    EXPECT_EQ(caves->dragActions[1][0][0], 2);
    EXPECT_FLOAT_EQ(caves->dragFactors[1][0][0], -0.25f);
}

TEST(ExecutorLines, AcceptedLinesThatChangeNothing) {
    const char* lines[] = {
        "flag set fix-lmb log-all",
        "flag toggle lm-shader",
        "log file measurements.txt",
        "log commit",
        "log next-station",
        "set nvm alpha 5",
        "camera configure walk-step 3",
        "exit",
    };
    for (const char* l : lines) {
        EngineFixture f;
        f.engine.redraw = 0;
        std::string out = f.run(l);
        // Each line is accepted: only the echo and the prompt come back, with no message.
        EXPECT_EQ(out, std::string(l) + "\r\n# ") << l;
        EXPECT_FLOAT_EQ(f.engine.walkStep, 0.5f);
        EXPECT_EQ(f.renderer.x, 0.0f);
        // Even "exit" does not close the GUI's own command thread; on a connection it does.
        EXPECT_FALSE(f.thread.closeRequested);
    }
}

TEST(ExecutorLines, ServerThreadsFeedOnCarriageReturnAndCloseOnExit) {
    EngineFixture f;
    int connection = 0;
    // Each connection gets its own command thread, tied to the token it was opened with and to the
    // shared controller.
    velCliThread* t = f.server.connectionOpened(&connection);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->connection, &connection);
    EXPECT_EQ(t->controller, &f.controller);

    const char feedLf[] = "camera advance\n";
    // All the bytes are taken, even though nothing runs until a carriage return arrives.
    EXPECT_EQ(f.server.dataReceived(t, feedLf, strlen(feedLf)), strlen(feedLf));
    EXPECT_EQ(f.renderer.x, 0.0f) << "a line feed is no Enter on a connection";
    EXPECT_EQ(f.server.dataReceived(t, "\r", 1), 1u);
    EXPECT_FLOAT_EQ(f.renderer.x, 0.5f);

    f.server.dataReceived(t, "exit\r", 5);
    // On a connection, exit only marks the thread for closing; connectionClosed then ends it.
    EXPECT_TRUE(t->closeRequested);
    EXPECT_EQ(f.thread.captureLength, 0u)
        << "a connection's output goes nowhere near the GUI capture";
    f.server.connectionClosed(t);
}

}  // namespace
