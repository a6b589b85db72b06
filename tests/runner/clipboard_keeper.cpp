// An X client that behaves as a clipboard manager at its most intrusive: it owns CLIPBOARD,
// serves its own text to whoever asks, and takes the selection back the moment another client
// takes it. Each time it has (re)taken the selection it prints "taken N" on standard output.
//
//   clipboard_keeper DISPLAY TEXT
//
// It ends when its standard input closes, so it cannot outlive the test that started it,
// and when the display goes away.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A requestor may vanish before it gets its answer; that is no reason to stop serving.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

struct Keeper {
    Display* display;
    Window window;
    std::string text;
    Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    Atom targets = XInternAtom(display, "TARGETS", False);
    std::vector<Atom> textTargets{XInternAtom(display, "UTF8_STRING", False),
                                  XInternAtom(display, "text/plain;charset=utf-8", False),
                                  XInternAtom(display, "text/plain", False), XA_STRING};
    unsigned long taken = 0;

    void Take() {
        // CurrentTime: the keeper always wins back the selection, however late its turn.
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        if (XGetSelectionOwner(display, clipboard) != window) return;
        std::printf("taken %lu\n", ++taken);
        std::fflush(stdout);
    }

    bool IsTextTarget(Atom target) const {
        for (Atom t : textTargets)
            if (t == target) return true;
        return false;
    }

    void Serve(const XSelectionRequestEvent& request) {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = display;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        // Requestors of old use the target as the property.
        const Atom property = request.property != None ? request.property : request.target;
        reply.property = None;
        if (request.selection == clipboard && request.target == targets) {
            std::vector<Atom> offered{targets};
            offered.insert(offered.end(), textTargets.begin(), textTargets.end());
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()),
                            static_cast<int>(offered.size()));
            reply.property = property;
        } else if (request.selection == clipboard && IsTextTarget(request.target)) {
            XChangeProperty(display, request.requestor, property, request.target, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
            reply.property = property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask,
                   reinterpret_cast<XEvent*>(&reply));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DISPLAY TEXT\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(argv[1]);
    if (!display) {
        std::fprintf(stderr, "clipboard_keeper: cannot open display \"%s\"\n", argv[1]);
        return 1;
    }
    XSetErrorHandler(IgnoreError);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    Keeper keeper{display, window, argv[2]};
    keeper.Take();

    const int xfd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == SelectionClear && event.xselectionclear.selection == keeper.clipboard)
                keeper.Take();
            else if (event.type == SelectionRequest)
                keeper.Serve(event.xselectionrequest);
        }
        XFlush(display);
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(STDIN_FILENO, &ready);
        FD_SET(xfd, &ready);
        if (select(xfd + 1, &ready, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (FD_ISSET(STDIN_FILENO, &ready)) {
            char discard[256];
            if (read(STDIN_FILENO, discard, sizeof discard) <= 0) break;
        }
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
