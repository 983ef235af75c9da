// Cold start of Varnek to its login window, against a bare Qt window program built the same way.
//
// Each run starts a fresh process and times, from outside, the wall time from just before the
// fork until the program's first top-level window has been mapped on the X server and until the
// program has drawn into it for the first time (the login dialog is a sub-window of the main
// window and is part of that first frame). It watches the root window of the X display for
// windows being created and mapped (xcb) and asks the DAMAGE extension to report the first
// drawing into each new window; the program is not changed for it. The program is then ended
// (SIGTERM, SIGKILL after 5 s) before the next run. Runs of the program and of the bare window
// alternate, so that load on the machine falls on both alike; one untimed run of each comes
// first. The bare window is timed twice: without Qt's OpenGL integration for X11, which Varnek
// does not load either (the reference of the target: what Varnek's own start-up, its widgets,
// fonts and icons, costs on top of a window), and as any Qt program starts by default.
//
// "Cold" here means a new process every run: no state of a previous run is reused by the
// program. The operating system's file cache stays warm after the warm-up run (shared libraries,
// fonts, plugins); --drop-caches empties it before every timed run (needs root and a writable
// /proc/sys/vm/drop_caches) and then the first-run cost of reading everything from disk is
// measured instead.
//
// Varnek runs in a temporary working directory holding the installation settings that
// scripts/run writes (mode 0600) and an empty program INI; it needs no database server to reach
// its login window (the login connects only when 登录 is pressed).
//
//   bench_startup [--runs 7] [--program build/Varnek] [--reference build/bench/bench_startup_bare]
//                 [--title Varnek] [--timeout 30] [--drop-caches]
// Needs an X display (DISPLAY); bench/run provides one with xvfb-run -a when there is none.
// Progress goes to stderr; stdout gets the Markdown rows of the benchmark table.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <map>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

std::string dirOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string selfDir()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    buf[n] = 0;
    return dirOf(buf);
}

bool writeFile(const std::string &path, const std::string &text, mode_t mode)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        return false;
    const bool ok = write(fd, text.data(), text.size()) == ssize_t(text.size());
    fchmod(fd, mode);
    return close(fd) == 0 && ok;
}

struct Timing {
    double mappedMs = -1;
    double drawnMs = -1;
    std::string error;
};

// One X connection for the whole benchmark, listening on the root window.
class Watcher
{
public:
    bool open(std::string *error)
    {
        conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn)) {
            *error = "cannot open the X display (DISPLAY is \"" + std::string(getenv("DISPLAY") ? getenv("DISPLAY") : "")
                     + "\"); run under xvfb-run -a";
            return false;
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(conn, &xcb_damage_id);
        if (!ext || !ext->present) {
            *error = "the X server has no DAMAGE extension";
            return false;
        }
        damageNotify = ext->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(conn, xcb_damage_query_version(conn, 1, 1), nullptr));
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t *e = xcb_request_check(conn, xcb_change_window_attributes_checked(conn, root, XCB_CW_EVENT_MASK, &mask));
        if (e) {
            free(e);
            *error = "cannot watch the root window";
            return false;
        }
        netWmName = atom("_NET_WM_NAME");
        return true;
    }

    // Waits until a top-level window whose title contains `title` (any window when empty) is
    // mapped and then drawn into; times are measured from `start`.
    Timing wait(double start, const std::string &title, double timeoutMs, pid_t child)
    {
        windows.clear();
        Timing t;
        xcb_window_t target = XCB_NONE;
        for (;;) {
            xcb_generic_event_t *ev;
            while ((ev = xcb_poll_for_event(conn))) {
                const double at = nowMs() - start;
                const uint8_t type = ev->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    auto *c = reinterpret_cast<xcb_create_notify_event_t *>(ev);
                    if (c->parent == root && !c->override_redirect)
                        watch(c->window);
                } else if (type == XCB_MAP_NOTIFY) {
                    auto *m = reinterpret_cast<xcb_map_notify_event_t *>(ev);
                    auto it = windows.find(m->window);
                    if (it != windows.end()) {
                        it->second.mapped = true;
                        if (target == XCB_NONE && titleMatches(m->window, title)) {
                            target = m->window;
                            t.mappedMs = at;
                        }
                    }
                } else if (type == XCB_PROPERTY_NOTIFY) {
                    // A title set only after mapping.
                    auto *p = reinterpret_cast<xcb_property_notify_event_t *>(ev);
                    auto it = windows.find(p->window);
                    if (target == XCB_NONE && it != windows.end() && it->second.mapped
                        && (p->atom == XCB_ATOM_WM_NAME || p->atom == netWmName) && titleMatches(p->window, title)) {
                        target = p->window;
                        t.mappedMs = at;
                    }
                } else if (type == damageNotify) {
                    auto *d = reinterpret_cast<xcb_damage_notify_event_t *>(ev);
                    if (target != XCB_NONE && d->drawable == target && t.drawnMs < 0)
                        t.drawnMs = at;
                }
                free(ev);
            }
            if (xcb_connection_has_error(conn)) {
                t.error = "lost the X display";
                break;
            }
            if (t.drawnMs >= 0)
                break;
            int status;
            if (waitpid(child, &status, WNOHANG) == child) {
                t.error = "the program ended before its window was drawn";
                break;
            }
            const double left = timeoutMs - (nowMs() - start);
            if (left <= 0) {
                t.error = t.mappedMs < 0 ? "no matching window was mapped in time" : "the window was not drawn in time";
                break;
            }
            pollfd pfd{xcb_get_file_descriptor(conn), POLLIN, 0};
            poll(&pfd, 1, std::min(50, int(left) + 1));
        }
        for (auto &w : windows)
            xcb_damage_destroy(conn, w.second.damage);
        xcb_flush(conn);
        windows.clear();
        return t;
    }

private:
    struct Window {
        xcb_damage_damage_t damage;
        bool mapped = false;
    };

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_NONE;
        free(r);
        return a;
    }

    // Follows the window's own structure (a window manager may reparent it) and its drawing.
    void watch(xcb_window_t w)
    {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(conn, w, XCB_CW_EVENT_MASK, &mask);
        Window entry;
        entry.damage = xcb_generate_id(conn);
        xcb_damage_create(conn, entry.damage, w, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_flush(conn);
        windows[w] = entry;
    }

    std::string property(xcb_window_t w, xcb_atom_t a)
    {
        xcb_get_property_reply_t *r =
            xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, a, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        std::string s;
        if (r) {
            s.assign(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
            free(r);
        }
        return s;
    }

    bool titleMatches(xcb_window_t w, const std::string &title)
    {
        if (title.empty())
            return true;
        return property(w, netWmName).find(title) != std::string::npos
               || property(w, XCB_ATOM_WM_NAME).find(title) != std::string::npos;
    }

    xcb_connection_t *conn = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t netWmName = XCB_NONE;
    uint8_t damageNotify = 0;
    std::map<xcb_window_t, Window> windows;
};

struct Options {
    int runs = 7;
    std::string program;
    std::string reference;
    std::string title = "Varnek";
    double timeoutMs = 30000;
    bool dropCaches = false;
};

bool dropCaches(std::string *error)
{
    sync();
    const int fd = open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0 || write(fd, "3\n", 2) != 2) {
        *error = std::string("cannot drop the file cache: ") + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    return true;
}

pid_t launch(const std::string &program, const std::string &workDir, const char *noGl)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    setpgid(0, 0);
    if (chdir(workDir.c_str()) != 0)
        _exit(126);
    const int log = open((workDir + "/program.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) {
        dup2(log, 1);
        dup2(log, 2);
        close(log);
    }
    const std::string settings = workDir + "/varnek-install.conf";
    setenv("VARNEK_SETTINGS", settings.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (noGl)
        setenv("QT_XCB_GL_INTEGRATION", noGl, 1);
    else
        unsetenv("QT_XCB_GL_INTEGRATION");
    execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
    _exit(127);
}

// Ends the program's process group and reaps it.
void finish(pid_t pid)
{
    kill(-pid, SIGTERM);
    const double until = nowMs() + 5000;
    int status;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (nowMs() > until) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(2000);
    }
    kill(-pid, SIGKILL); // anything it left behind in its group
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string ms(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

std::string ratio(double a, double b)
{
    char buf[32];
    if (b > 0)
        snprintf(buf, sizeof buf, "%.2f", a / b);
    else
        snprintf(buf, sizeof buf, "-");
    return buf;
}

void usage()
{
    fprintf(stderr, "usage: bench_startup [--runs N] [--program PATH] [--reference PATH] [--title TEXT]\n"
                    "                     [--timeout SECONDS] [--drop-caches]\n");
}

} // namespace

int main(int argc, char *argv[])
{
    Options o;
    const std::string here = selfDir();
    o.program = dirOf(here) + "/Varnek";
    o.reference = here + "/bench_startup_bare";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&](const char *what) -> std::string {
            if (i + 1 >= argc) {
                fprintf(stderr, "bench_startup: %s needs a value\n", what);
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--runs")
            o.runs = std::max(1, atoi(next("--runs").c_str()));
        else if (a == "--program")
            o.program = next("--program");
        else if (a == "--reference")
            o.reference = next("--reference");
        else if (a == "--title")
            o.title = next("--title");
        else if (a == "--timeout")
            o.timeoutMs = 1000 * atof(next("--timeout").c_str());
        else if (a == "--drop-caches")
            o.dropCaches = true;
        else {
            usage();
            return 2;
        }
    }
    for (const std::string &p : {o.program, o.reference}) {
        if (access(p.c_str(), X_OK) != 0) {
            fprintf(stderr, "bench_startup: %s is not an executable program\n", p.c_str());
            return 1;
        }
    }

    Watcher watcher;
    std::string error;
    if (!watcher.open(&error)) {
        fprintf(stderr, "bench_startup: %s\n", error.c_str());
        return 1;
    }

    // The working directory as scripts/run prepares var/work: the installation settings, private.
    char tmpl[] = "/tmp/bench-startup-XXXXXX";
    if (!mkdtemp(tmpl)) {
        fprintf(stderr, "bench_startup: cannot make a working directory: %s\n", strerror(errno));
        return 1;
    }
    const std::string work = tmpl;
    const bool prepared = writeFile(work + "/varnek-install.conf",
                                    "[General]\naccountPasswordPrefix=benchpfx\nadminLoginName=VKADMIN\n"
                                    "initialUserPassword=802413\n\n[server]\nhost=127.0.0.1\nport=3306\n",
                                    0600)
                          && writeFile(work + "/Varnek.ini", "", 0600);
    if (!prepared) {
        fprintf(stderr, "bench_startup: cannot write into %s\n", work.c_str());
        return 1;
    }

    // The bare window twice: as any Qt program starts by default, and without the OpenGL
    // integration of the X platform (which Varnek, drawing no OpenGL, does not load), so that
    // what Varnek's own start-up code costs on top of a window shows apart from that.
    struct Subject {
        const char *name;
        std::string path;
        std::string title;
        const char *noGl;
        std::vector<double> mapped, drawn;
    };
    Subject subjects[3] = {{"Varnek", o.program, o.title, nullptr, {}, {}},
                           {"bare", o.reference, "bare window", nullptr, {}, {}},
                           {"bare no GL", o.reference, "bare window", "none", {}, {}}};

    bool failed = false;
    for (int run = 0; run <= o.runs && !failed; ++run) {
        for (Subject &s : subjects) {
            if (o.dropCaches && run > 0 && !dropCaches(&error)) {
                fprintf(stderr, "bench_startup: %s\n", error.c_str());
                failed = true;
                break;
            }
            const double start = nowMs();
            const pid_t pid = launch(s.path, work, s.noGl);
            if (pid < 0) {
                fprintf(stderr, "bench_startup: cannot start %s: %s\n", s.path.c_str(), strerror(errno));
                failed = true;
                break;
            }
            const Timing t = watcher.wait(start, s.title, o.timeoutMs, pid);
            finish(pid);
            if (!t.error.empty()) {
                fprintf(stderr, "bench_startup: %s: %s (its output is in %s/program.log)\n", s.name, t.error.c_str(),
                        work.c_str());
                failed = true;
                break;
            }
            fprintf(stderr, "%s %-10s mapped %6.1f ms, drawn %6.1f ms\n", run == 0 ? "warm-up" : "run    ", s.name,
                    t.mappedMs, t.drawnMs);
            if (run > 0) {
                s.mapped.push_back(t.mappedMs);
                s.drawn.push_back(t.drawnMs);
            }
        }
    }
    if (failed)
        return 1;

    const std::string cache = o.dropCaches ? "file cache dropped before each run" : "file cache warm";
    const Subject &v = subjects[0];
    auto minOf = [](const std::vector<double> &x) { return *std::min_element(x.begin(), x.end()); };
    auto row = [&](const std::string &figure, std::vector<double> Subject::*times, const Subject &ref,
                   const char *refName, const char *target) {
        printf("| %s, %d runs: min / median | %s / %s ms | %s: %s / %s ms | %s | %s |\n", figure.c_str(), o.runs,
               ms(minOf(v.*times)).c_str(), ms(median(v.*times)).c_str(), refName, ms(minOf(ref.*times)).c_str(),
               ms(median(ref.*times)).c_str(), ratio(minOf(v.*times), minOf(ref.*times)).c_str(), target);
    };
    // The target is like for like: Varnek loads no OpenGL integration, neither does that bare
    // window.
    row("cold start to the login window drawn (new process, " + cache + "), against a bare window also without OpenGL",
        &Subject::drawn, subjects[2], "bare Qt window, no OpenGL integration", "≤ 1.5");
    row("cold start to the login window drawn, against a bare window as any Qt program starts", &Subject::drawn,
        subjects[1], "bare Qt window", "");
    row("cold start to the main window mapped", &Subject::mapped, subjects[1], "bare Qt window", "");

    unlink((work + "/varnek-install.conf").c_str());
    unlink((work + "/Varnek.ini").c_str());
    unlink((work + "/program.log").c_str());
    rmdir(work.c_str());
    return 0;
}
