// The one wiring every program uses: each object is linked to the others, the command
// thread runs text with its 64 KiB capture, and a program may put its own thread in.
#include <gtest/gtest.h>

#include <memory>

#include "cli/CommandGrammar.h"
#include "engine/EngineWiring.h"
#include "render/NullRenderer.h"

namespace {

TEST(EngineWiring, LinksEveryObjectOnce) {
    NullRenderer renderer;
    EngineWiring w(renderer);
    EXPECT_EQ(w.engine.renderer, &renderer);
    EXPECT_EQ(renderer.reprojection, &w.engine.reprojection);
    EXPECT_EQ(w.engine.controller, &w.controller);
    EXPECT_EQ(w.engine.thread, w.thread.get());
    EXPECT_EQ(w.engine.server, &w.server);
    EXPECT_EQ(w.controller.server, &w.server);
    EXPECT_EQ(w.thread->controller, &w.controller);
    EXPECT_EQ(w.thread->captureCapacity, EngineWiring::kCaptureBytes);
    EXPECT_TRUE(w.thread->clearAfterHelp);
    w.engine.runText("camera set 1 2 3 0 0\n");
    EXPECT_EQ(renderer.y, 2.0f);
}

struct CountingThread : velCliThread {
    using velCliThread::velCliThread;
    void execute() override {
        ++lines;
        velCliThread::execute();
    }
    int lines = 0;
};

TEST(EngineWiring, TakesTheThreadAProgramMakes) {
    NullRenderer renderer;
    CountingThread* made = nullptr;
    EngineWiring w(renderer, [&made](CliController& controller) {
        auto thread = std::make_unique<CountingThread>(CommandGrammar, &controller, nullptr,
                                                       EngineWiring::kCaptureBytes);
        made = thread.get();
        return thread;
    });
    ASSERT_EQ(w.thread.get(), made);
    EXPECT_TRUE(made->clearAfterHelp);
    w.engine.runText("camera advance\n");
    EXPECT_EQ(made->lines, 1);
    EXPECT_NE(renderer.x, 0.0f);
}

}  // namespace
