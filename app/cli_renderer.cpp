// The renderer velmo-cli draws with. A renderer that draws nothing serves until an
// off-screen one is wired in here; the view state lives in it either way.
#include <memory>

#include "app/cli_options.h"
#include "render/NullRenderer.h"

std::unique_ptr<velRenderer> makeCliRenderer(const CliOptions& options) {
    auto renderer = std::make_unique<NullRenderer>();
    if (options.width && options.height) renderer->resize(options.width, options.height);
    return renderer;
}
