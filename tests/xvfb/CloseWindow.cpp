// xvfb-close-window: asks a shown top-level X window to close as a window manager does when
// its close button is clicked (WM_DELETE_WINDOW), for a display without one.
//
//   xvfb-close-window TITLE     the first shown window whose title starts with TITLE;
//                               exit status 0 asked, 1 no display or no such window
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: xvfb-close-window TITLE\n");
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xvfb-close-window: no display\n");
        return 1;
    }
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        char* name = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(display, children[i], &name) && name &&
            std::strncmp(name, argv[1], std::strlen(argv[1])) == 0) {
            found = children[i];
        }
        if (name) XFree(name);
    }
    if (children) XFree(children);
    if (!found) {
        std::fprintf(stderr, "xvfb-close-window: no shown window titled \"%s...\"\n", argv[1]);
        XCloseDisplay(display);
        return 1;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = found;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, found, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent ? 0 : 1;
}
