/* How long a window's program leaves the window manager's ping unanswered: sends
 * _NET_WM_PING to the window every 20 ms (one at a time) for the given seconds, as a window
 * manager does to find a hung program. Qt answers it on the GUI thread, so the longest wait
 * is the longest the GUI thread was busy. Prints "max_ms <ms> at_s <seconds from the start>
 * pings <n> open <0|1>"; a ping unanswered at the end counts until then, and open is 1: the
 * GUI thread was still busy, so the longest wait is longer than max_ms.
 * Usage: wmping <window id> <seconds> */
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Waits until `deadline` for the answer to ping `serial`; returns whether it came. */
static int await_answer(Display *display, Atom protocols, Atom ping, long serial, double deadline)
{
    const int fd = ConnectionNumber(display);
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == protocols
                && (Atom)event.xclient.data.l[0] == ping && event.xclient.data.l[1] == serial)
                return 1;
        }
        const double left = deadline - now_ms();
        if (left <= 0)
            return 0;
        struct timeval wait = {(time_t)(left / 1e3), (suseconds_t)((long)left % 1000 * 1000)};
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        select(fd + 1, &fds, NULL, NULL, &wait);
    }
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: wmping <window id> <seconds>\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "wmping: no display\n");
        return 1;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    /* The answer goes to the root window, to those who select structure or substructure
     * events there (programs differ in the mask they send it with). */
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);

    const double start = now_ms();
    const double end = start + atof(argv[2]) * 1e3;
    double longest = 0, longest_at = 0;
    long pings = 0;
    int open = 0;
    /* No ping in the last 200 ms: one left unanswered then would only mean a short wait. */
    while (now_ms() < end - 200) {
        XEvent event;
        memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)ping;
        event.xclient.data.l[1] = ++pings; /* stands in for the time stamp */
        event.xclient.data.l[2] = (long)window;
        const double sent = now_ms();
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        open = !await_answer(display, protocols, ping, pings, end);
        const double waited = now_ms() - sent;
        if (waited > longest) {
            longest = waited;
            longest_at = (sent - start) / 1e3;
        }
        struct timespec pause = {0, 20 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    printf("max_ms %.0f at_s %.1f pings %ld open %d\n", longest, longest_at, pings, open);
    XCloseDisplay(display);
    return 0;
}
