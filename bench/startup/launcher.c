/* Starts a program on the X display and measures, from outside, how long it takes to put its
 * first frame on the screen and how much memory it needed at most.
 *
 *   tweelo-launch [--timeout SECONDS] [--settle MS] -- PROGRAM [ARGUMENTS...]
 *
 * It asks the server for damage reports on the root window before it forks, so nothing the
 * program draws can be missed and the program itself needs no help (no prints, no variables).
 * The first top-level window the program maps is "the window"; the clock stops at the first
 * damage inside it ("first") and when damage has covered all of it ("frame"). Then the window
 * is asked to close as a window manager would (WM_DELETE_WINDOW) and the peak resident size
 * comes from wait4()'s rusage. One line goes to standard output:
 *
 *   first_ms=41.234 frame_ms=41.301 maxrss_kib=51234 cpu_ms=30.120 hwm_kib=50123
 *   plugins=libqxcb.so,... status=0
 *
 * (on one line). cpu_ms is the CPU time all the program's threads had used when the frame was
 * whole: unlike the wall-clock times it hardly changes when other work shares the machine.
 * hwm_kib is the peak resident size at that moment, maxrss_kib the peak over the whole run.
 * plugins names the Qt plugins mapped into the program at that moment.
 * Needs a server without a compositor (Xvfb): with one, windows draw off screen.
 */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int ignore_errors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0; /* the window may be gone by the time we ask about it */
}

static void usage(void) {
    fprintf(stderr, "usage: tweelo-launch [--timeout SECONDS] [--settle MS] -- PROGRAM [ARG...]\n");
    exit(2);
}

/* Which pixels of the window damage has touched so far. */
struct coverage {
    int x, y, width, height;
    unsigned char* seen;
    long left;
};

static void cover(struct coverage* c, int x, int y, int width, int height) {
    int x0 = x - c->x, y0 = y - c->y, x1 = x0 + width, y1 = y0 + height;
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 > c->width)
        x1 = c->width;
    if (y1 > c->height)
        y1 = c->height;
    for (int row = y0; row < y1; ++row) {
        unsigned char* p = c->seen + (long)row * c->width;
        for (int col = x0; col < x1; ++col)
            if (!p[col]) {
                p[col] = 1;
                --c->left;
            }
    }
}

/* CPU time the program's threads have had so far, in ms, from the scheduler's own accounts
 * (nanoseconds, unlike the tick-based rusage); -1 when unknown. */
static double cpu_ms(pid_t pid) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR* tasks = opendir(path);
    if (!tasks)
        return -1;
    double total = 0;
    struct dirent* task;
    while ((task = readdir(tasks))) {
        if (task->d_name[0] == '.')
            continue;
        char file[400];
        snprintf(file, sizeof file, "%s/%s/schedstat", path, task->d_name);
        FILE* f = fopen(file, "r");
        unsigned long long ns = 0;
        if (f) {
            if (fscanf(f, "%llu", &ns) == 1)
                total += ns / 1e6;
            fclose(f);
        }
    }
    closedir(tasks);
    return total;
}

/* The peak resident size so far, in KiB; -1 when unknown. */
static long hwm_kib(pid_t pid) {
    char path[64], line[256];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE* f = fopen(path, "r");
    long kib = -1;
    if (!f)
        return -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmHWM: %ld", &kib) == 1)
            break;
    fclose(f);
    return kib;
}

/* The file names of the Qt plugins mapped into the program, comma-separated, into `out`. */
static void plugins(pid_t pid, char* out, size_t size) {
    char path[64], line[1024];
    snprintf(path, sizeof path, "/proc/%d/maps", (int)pid);
    snprintf(out, size, "-");
    FILE* f = fopen(path, "r");
    if (!f)
        return;
    size_t used = 0;
    while (fgets(line, sizeof line, f)) {
        const char* file = strstr(line, "/plugins/");
        if (!file)
            continue;
        line[strcspn(line, "\n")] = 0;
        const char* name = strrchr(file, '/') + 1;
        if (used && strstr(out, name))
            continue; /* a file is mapped in several pieces */
        const int n = snprintf(out + used, size - used, "%s%s", used ? "," : "", name);
        if (n < 0 || (size_t)n >= size - used)
            break;
        used += (size_t)n;
    }
    fclose(f);
}

/* Waits for the child to end, at most `ms`; returns 1 when it has and fills status and usage. */
static int reap(pid_t pid, int* status, struct rusage* usage, double ms) {
    const double until = now_ms() + ms;
    for (;;) {
        const pid_t got = wait4(pid, status, WNOHANG, usage);
        if (got == pid)
            return 1;
        if (got < 0 && errno != EINTR)
            return 0;
        if (now_ms() >= until)
            return 0;
        usleep(1000);
    }
}

int main(int argc, char** argv) {
    double timeout_ms = 20000, settle_ms = 100;
    int i = 1;
    for (; i < argc; ++i) {
        if (!strcmp(argv[i], "--timeout") && i + 1 < argc)
            timeout_ms = atof(argv[++i]) * 1000;
        else if (!strcmp(argv[i], "--settle") && i + 1 < argc)
            settle_ms = atof(argv[++i]);
        else if (!strcmp(argv[i], "--")) {
            ++i;
            break;
        } else
            usage();
    }
    if (i >= argc)
        usage();
    char** command = argv + i;

    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "tweelo-launch: cannot open display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    int damage_event, damage_error;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        fprintf(stderr, "tweelo-launch: the X server has no DAMAGE extension\n");
        return 1;
    }
    fcntl(ConnectionNumber(display), F_SETFD, FD_CLOEXEC);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    /* On the root window, damage reports every drawing on the screen, child windows included. */
    XDamageCreate(display, root, XDamageReportRawRectangles);
    const Atom wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSync(display, True); /* drop whatever happened before the start */

    /* A pipe closed by exec tells a failed exec from a program that started. */
    int exec_pipe[2];
    if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
        perror("tweelo-launch: pipe");
        return 1;
    }
    const double start = now_ms();
    const pid_t pid = fork();
    if (pid < 0) {
        perror("tweelo-launch: fork");
        return 1;
    }
    if (pid == 0) {
        execvp(command[0], command);
        const int error = errno;
        if (write(exec_pipe[1], &error, sizeof error) < 0) {
        }
        _exit(127);
    }
    close(exec_pipe[1]);
    int exec_error = 0;
    if (read(exec_pipe[0], &exec_error, sizeof exec_error) == (ssize_t)sizeof exec_error) {
        fprintf(stderr, "tweelo-launch: cannot run %s: %s\n", command[0], strerror(exec_error));
        waitpid(pid, NULL, 0);
        return 1;
    }
    close(exec_pipe[0]);

    Window window = None;
    struct coverage seen = {0};
    double first = -1, frame = -1, frame_cpu = -1;
    long frame_hwm = -1;
    char frame_plugins[2048] = "-";
    int status = 0, exited = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);

    while (frame < 0) {
        const double left = start + timeout_ms - now_ms();
        if (left <= 0)
            break;
        if (!XPending(display)) {
            struct pollfd fd = {ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, left < 20 ? (int)left + 1 : 20);
            if (waitpid(pid, &status, WNOHANG) == pid) {
                exited = 1; /* ended before its first frame */
                getrusage(RUSAGE_CHILDREN, &usage);
                break;
            }
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const double at = now_ms();
        if (event.type == MapNotify && window == None && event.xmap.event == root &&
            !event.xmap.override_redirect) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(display, event.xmap.window, &attributes))
                continue;
            window = event.xmap.window;
            seen.x = attributes.x + attributes.border_width;
            seen.y = attributes.y + attributes.border_width;
            seen.width = attributes.width;
            seen.height = attributes.height;
            seen.left = (long)seen.width * seen.height;
            seen.seen = calloc((size_t)seen.left, 1);
            if (!seen.seen)
                return 1;
        } else if (event.type == ConfigureNotify && event.xconfigure.window == window &&
                   window != None && first < 0) {
            /* Moved or resized before anything was drawn: follow it. */
            free(seen.seen);
            seen.x = event.xconfigure.x + event.xconfigure.border_width;
            seen.y = event.xconfigure.y + event.xconfigure.border_width;
            seen.width = event.xconfigure.width;
            seen.height = event.xconfigure.height;
            seen.left = (long)seen.width * seen.height;
            seen.seen = calloc((size_t)seen.left, 1);
            if (!seen.seen)
                return 1;
        } else if (event.type == damage_event + XDamageNotify && window != None) {
            const XDamageNotifyEvent* damage = (const XDamageNotifyEvent*)&event;
            const XRectangle* area = &damage->area;
            const int x1 = area->x + area->width, y1 = area->y + area->height;
            if (x1 <= seen.x || y1 <= seen.y || area->x >= seen.x + seen.width ||
                area->y >= seen.y + seen.height)
                continue;
            if (first < 0)
                first = at - start;
            cover(&seen, area->x, area->y, area->width, area->height);
            if (seen.left == 0) {
                frame = at - start;
                frame_cpu = cpu_ms(pid);
                frame_hwm = hwm_kib(pid);
                plugins(pid, frame_plugins, sizeof frame_plugins);
            }
        }
    }

    if (!exited) {
        if (frame >= 0 && settle_ms > 0)
            usleep((useconds_t)(settle_ms * 1000));
        if (window != None) {
            XEvent close_event;
            memset(&close_event, 0, sizeof close_event);
            close_event.xclient.type = ClientMessage;
            close_event.xclient.window = window;
            close_event.xclient.message_type = wm_protocols;
            close_event.xclient.format = 32;
            close_event.xclient.data.l[0] = (long)wm_delete;
            close_event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, window, False, NoEventMask, &close_event);
            XFlush(display);
        }
        if (!reap(pid, &status, &usage, 5000)) {
            fprintf(stderr, "tweelo-launch: %s did not close; killed\n", command[0]);
            kill(pid, SIGKILL);
            reap(pid, &status, &usage, 5000);
        }
    }
    XCloseDisplay(display);

    if (frame < 0)
        fprintf(stderr, "tweelo-launch: %s showed no whole frame within %.0f s\n", command[0],
                timeout_ms / 1000);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    printf("first_ms=%.3f frame_ms=%.3f maxrss_kib=%ld cpu_ms=%.3f hwm_kib=%ld plugins=%s "
           "status=%d\n",
           first, frame, usage.ru_maxrss, frame_cpu, frame_hwm, frame_plugins, code);
    return frame >= 0 && code == 0 ? 0 : 1;
}
