#pragma once
// libmpv's functions, reached through the library loaded when the media layer
// is first initialised rather than when the program starts: libmpv pulls in
// a couple of hundred shared libraries, and loading and relocating them all
// before main() would keep the first window waiting.

#include <mpv/client.h>
#include <mpv/render.h>

namespace media::detail {

#define TALLOWYN_MPV_FUNCTIONS(X)                                                                        \
    X(client_api_version) X(error_string) X(free) X(create) X(initialize) X(destroy) X(terminate_destroy) \
    X(set_option_string) X(set_property_string) X(get_property_string) X(set_property_async)             \
    X(command_async) X(observe_property) X(hook_add) X(hook_continue) X(wait_event) X(set_wakeup_callback) \
    X(render_context_create) X(render_context_set_update_callback) X(render_context_render)               \
    X(render_context_free)

struct MpvApi {
#define TALLOWYN_MPV_POINTER(name) decltype(&::mpv_##name) name = nullptr;
    TALLOWYN_MPV_FUNCTIONS(TALLOWYN_MPV_POINTER)
#undef TALLOWYN_MPV_POINTER
};

// Loads libmpv (the shared library of the client API major version this
// program was built against) on the first call and resolves its functions.
// Thread-safe. Throws MediaLayerError when the library or one of the
// functions is missing; a later call tries again.
const MpvApi& mpv();

} // namespace media::detail
