#pragma once

// A test's look at an X display without a window manager: the top-level windows shown with
// their titles, their places, and the message a window manager sends when the user clicks a
// window's close button (WM_DELETE_WINDOW of WM_PROTOCOLS).

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace thermavik::testing {

class XDisplay {
public:
    struct Window {
        xcb_window_t id;
        std::string title; // _NET_WM_NAME, in UTF-8
        int x, y, width, height;
    };

    explicit XDisplay(const std::string& name) : c_(xcb_connect(name.c_str(), nullptr)) {}
    ~XDisplay() { xcb_disconnect(c_); }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool connected() const { return xcb_connection_has_error(c_) == 0; }

    // The children of the root window that are mapped and have a title.
    std::vector<Window> windows() {
        std::vector<Window> found;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const Reply<xcb_query_tree_reply_t> tree{
            xcb_query_tree_reply(c_, xcb_query_tree(c_, root), nullptr)};
        if (!tree) {
            return found;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const Reply<xcb_get_window_attributes_reply_t> attributes{
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]),
                                                nullptr)};
            const Reply<xcb_get_geometry_reply_t> geometry{
                xcb_get_geometry_reply(c_, xcb_get_geometry(c_, children[i]), nullptr)};
            const std::string title = text(children[i], atom("_NET_WM_NAME"));
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                !title.empty()) {
                found.push_back({children[i], title, geometry->x, geometry->y, geometry->width,
                                 geometry->height});
            }
        }
        return found;
    }

    // What the window manager sends for a click on the window's close button.
    void close(xcb_window_t window) {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
    }

private:
    struct Free {
        void operator()(void* p) const { std::free(p); }
    };
    template <typename T> using Reply = std::unique_ptr<T, Free>;

    xcb_atom_t atom(const char* name) {
        const Reply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, std::uint16_t(std::strlen(name)), name), nullptr)};
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::string text(xcb_window_t window, xcb_atom_t property) {
        const Reply<xcb_get_property_reply_t> reply{xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr)};
        if (!reply) {
            return {};
        }
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           std::size_t(xcb_get_property_value_length(reply.get())));
    }

    xcb_connection_t* c_;
};

} // namespace thermavik::testing
