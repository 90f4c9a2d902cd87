// The renderer velmo-cli draws with: an offscreen one, whose GL context is made when a
// frame is first needed (`camera capture`). Without any offscreen OpenGL the failure is
// logged once and captures fail; the view state lives in the renderer either way.
#include <memory>

#include "app/cli_options.h"
#include "app/cli_session.h"
#include "render/velRenderer_Headless.h"

std::unique_ptr<velRenderer_Headless> makeCliRenderer(const CliOptions& options) {
    const unsigned width = options.width ? options.width : 640;
    const unsigned height = options.height ? options.height : 480;
    return std::make_unique<velRenderer_Headless>(width, height);
}
