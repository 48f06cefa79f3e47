/* soak-ping WINDOW TIMEOUT_MS: asks the program owning WINDOW whether its event loop runs, the way
 * a window manager does (_NET_WM_PING), and waits for the answer. Exit 0: answered in time; 1: no
 * answer (the program hangs); 2: usage or no display; 3: no such window. Used by tools/soak.sh. */
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000L + t.tv_nsec / 1000000L;
}

static int NoSuchWindow(Display* d, XErrorEvent* e)
{
    (void)d;
    (void)e;
    exit(3);
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: soak-ping WINDOW TIMEOUT_MS\n");
        return 2;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const long timeout = strtol(argv[2], NULL, 10);
    Display* d = XOpenDisplay(NULL);
    if (!d)
        return 2;
    XSetErrorHandler(NoSuchWindow);
    const Window root = DefaultRootWindow(d);
    /* The answer goes to the root window with a structure or substructure mask (toolkits differ);
     * listening to either is enough to get it. */
    XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    const long stamp = NowMs() & 0x7fffffff;

    XEvent e = {0};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)ping;
    e.xclient.data.l[1] = stamp;
    e.xclient.data.l[2] = (long)window;
    XSendEvent(d, window, False, NoEventMask, &e);
    XSync(d, False); /* a window that is gone shows here */

    const long end = NowMs() + timeout;
    for (;;) {
        while (XPending(d)) {
            XEvent r;
            XNextEvent(d, &r);
            if (r.type == ClientMessage && r.xclient.message_type == protocols && (Atom)r.xclient.data.l[0] == ping
                && r.xclient.data.l[1] == stamp) {
                XCloseDisplay(d);
                return 0;
            }
        }
        const long left = end - NowMs();
        if (left <= 0)
            break;
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, (int)(left < 100 ? left : 100));
    }
    XCloseDisplay(d);
    return 1;
}
