#include "platform/ui/XDisplayWatch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <type_traits>

namespace zo::platform::ui {

namespace {

// The XCB library's entry points, from the copy the X library loaded (SDL
// loads that one): the application links neither.
struct Xcb {
    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_connection_has_error) hasError = nullptr;
    decltype(&xcb_get_file_descriptor) fileDescriptor = nullptr;
    decltype(&xcb_change_window_attributes) changeAttributes = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    decltype(&xcb_poll_for_event) pollForEvent = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;

    static const Xcb& loaded()
    {
        static const Xcb xcb = [] {
            Xcb found;
            void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
            if (library == nullptr)
                return found;
            auto symbol = [library](auto& entry, const char* name) {
                entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(library, name));
                return entry != nullptr;
            };
            Xcb all;
            if (symbol(all.connect, "xcb_connect") && symbol(all.hasError, "xcb_connection_has_error")
                && symbol(all.fileDescriptor, "xcb_get_file_descriptor")
                && symbol(all.changeAttributes, "xcb_change_window_attributes") && symbol(all.flush, "xcb_flush")
                && symbol(all.pollForEvent, "xcb_poll_for_event") && symbol(all.disconnect, "xcb_disconnect"))
                found = all;
            // The X library keeps it loaded; the reference NOLOAD took goes.
            dlclose(library);
            return found;
        }();
        return xcb;
    }
    bool usable() const { return connect != nullptr; }
};

constexpr uint8_t kEventTypeMask = 0x7f;

} // namespace

XDisplayWatch::XDisplayWatch(SDL_Window* window, Report report)
    : m_report(std::move(report))
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11
        || info.info.x11.display == nullptr)
        return;
    const Xcb& xcb = Xcb::loaded();
    if (!xcb.usable())
        return;
    // The X library's own connection: read from its display record, which
    // asks the server for nothing.
    m_applicationConnection = ConnectionNumber(info.info.x11.display);
    m_window = info.info.x11.window;
    xcb_connection_t* own = xcb.connect(DisplayString(info.info.x11.display), nullptr);
    if (own != nullptr && xcb.hasError(own) == 0) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        // A window gone already is told by the error this answers, among the events.
        xcb.changeAttributes(own, static_cast<xcb_window_t>(m_window), XCB_CW_EVENT_MASK, &mask);
        xcb.flush(own);
        m_ownConnection = own;
    } else if (own != nullptr) {
        xcb.disconnect(own);
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        m_window = 0;
        return;
    }
    m_stopRead = ends[0];
    m_stopWrite = ends[1];
    m_thread = std::thread([this] { run(); });
}

XDisplayWatch::~XDisplayWatch()
{
    if (m_thread.joinable()) {
        const char byte = 0;
        while (::write(m_stopWrite, &byte, 1) < 0 && errno == EINTR) { }
        m_thread.join();
    }
    if (m_stopRead >= 0) {
        ::close(m_stopRead);
        ::close(m_stopWrite);
    }
    if (m_ownConnection != nullptr)
        Xcb::loaded().disconnect(static_cast<xcb_connection_t*>(m_ownConnection));
}

void XDisplayWatch::run()
{
    const Xcb& xcb = Xcb::loaded();
    auto* own = static_cast<xcb_connection_t*>(m_ownConnection);
    bool windowWatched = own != nullptr;
    for (;;) {
        pollfd fds[3] = {
            { m_stopRead, POLLIN, 0 },
            // Only its hang-up: the X library reads what the server sends.
            { m_applicationConnection, POLLRDHUP, 0 },
            { windowWatched ? xcb.fileDescriptor(own) : -1, POLLIN, 0 },
        };
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return;
        if ((fds[1].revents & POLLNVAL) != 0) {
            // The X library closed its connection: the display was let go in order.
            return;
        }
        if ((fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
            m_report(Loss::kConnection);
            return;
        }
        if (!windowWatched || fds[2].revents == 0)
            continue;
        while (xcb_generic_event_t* event = xcb.pollForEvent(own)) {
            const bool destroyed = (event->response_type & kEventTypeMask) == XCB_DESTROY_NOTIFY
                && reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == m_window;
            const bool gone
                = event->response_type == 0 && reinterpret_cast<xcb_generic_error_t*>(event)->error_code == XCB_WINDOW;
            std::free(event);
            if (destroyed || gone) {
                m_report(Loss::kWindow);
                return;
            }
        }
        // A connection of its own that broke while the application's holds
        // (a client killed by another): the window's end is no longer seen,
        // the connection's still is.
        if (xcb.hasError(own) != 0)
            windowWatched = false;
    }
}

} // namespace zo::platform::ui
