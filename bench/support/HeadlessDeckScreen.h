#pragma once

// The headless OpenGL ES set-up of the deck screen benchmarks: renderer,
// a screen target of the given size in pixels (scale 1), the resource
// bundle and the deck item types.

#include <memory>

#include "app/ui/deck/DeckViewTypes.h"
#include "platform/ui/HeadlessGLContext.h"
#include "vekit/base/Bundle.h"
#include "vekit/base/FileDirectoryMap.h"
#include "vekit/base/ScreenMapper.h"
#include "vekit/ui/GLRenderDest.h"
#include "vekit/ui/GLRenderer.h"
#include "vekit/ui/TextureCache.h"
#include "vekit/ui/UIResource.h"

namespace bench_support {

// False when no headless context can be made. Sets up once per process;
// later calls keep the first screen size.
inline bool prepareHeadlessDeckScreen(int widthPixels, int heightPixels)
{
    if (zo::platform::ui::HeadlessGLContext::shared() == nullptr) {
        return false;
    }
    static bool done = false;
    if (!done) {
        zo::vekit::g_glRenderer.setProcLoader(&zo::platform::ui::HeadlessGLContext::procAddress);
        zo::vekit::g_glRenderer.initGL();
        zo::vekit::ScreenMapper().setScaleFactor(1);
        zo::vekit::GLRenderDest::s_targetStack.clear();
        zo::vekit::GLRenderDest::createScreenTarget();
        zo::platform::ui::HeadlessGLContext::allocateScreenStorage(widthPixels, heightPixels);
        zo::vekit::GLRenderDest::attachEAGLRenderbuffer();
        zo::vekit::Bundle::setMain(
            std::make_shared<zo::vekit::Bundle>(zo::vekit::String(TURNOVA_RESOURCE_DIR), zo::vekit::String("bench")));
        auto folders = std::make_shared<zo::vekit::FileDirectoryMap>(zo::vekit::String("/tmp"));
        zo::vekit::UIResource::setDirectoryMap(folders);
        zo::vekit::g_textureCache.setDirectoryMap(folders);
        done = zo::kesk::deckViewTypesRegistered();
    }
    return done;
}

} // namespace bench_support
