// One measured run of a program in a window on an X display, as a person meets it:
//
//   xrun [options] -- PROGRAM ARGS...
//
// The program is started by this process (fork + exec), so the start time is the exec. The
// screen is then grabbed every few milliseconds until a grab shows the globe with its markers
// (see Ready below); that grab's time is the start figure. Then, by --mode:
//   user   a click on empty space (which stops the view's spin), 1 s to settle, 10 s still with
//          no input (CPU of the program and its children, screen changes a second), 10 s of a
//          drag back and forth over the globe (the same), and the peak resident memory (VmHWM)
//   frame  the program spins for --spin seconds; the median swap-to-swap interval is read from
//          the timestamps the program writes to $GLOBE_SWAP_LOG (one nanosecond time a line)
// It prints one line of key=value figures and ends the program (SIGTERM, then SIGKILL).
// Every run ends by itself: --timeout bounds the wait for the first globe frame.
//
// XRUN_DEBUG=1 prints what each grab was judged to show while waiting for the globe.
//
// Ready, by --detect:
//   markers  the globe scene's look: the screen is mostly dark space, the centre of the screen
//            is covered by the globe, and the globe's square holds at least --marker-pixels
//            light pixels (marker rims, pictures and flags; the bare globe has almost none)
//   change   the centre 200 x 200 of the screen differs in mean brightness from the first grab
//            by more than 0.04 (a peer program whose own look we do not know pixel by pixel)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string mode = "user";
    std::string detect = "markers";
    double timeout = 30;
    double still = 10, drag = 10, spin = 3;
    int markerPixels = 1500;
    int clickX = 1150, clickY = 620;  // empty space right of the globe, below any panel (from top)
    int dragX = -1, dragY = -1;       // the globe's centre on the screen (default: the screen's)
    std::string swapLog;
    std::string shot;  // the ready grab (PPM), and .still.ppm, .drag.ppm after those, to check by eye
    std::vector<char*> argv;
};

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Grab {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    unsigned long long hash = 0;
};

bool TakeGrab(Display* d, Grab& g) {
    Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    XGetWindowAttributes(d, root, &a);
    XImage* im = XGetImage(d, root, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!im) return false;
    g.w = a.width;
    g.h = a.height;
    g.rgb.resize(size_t(g.w) * g.h * 3);
    unsigned long long h = 1469598103934665603ull;
    for (int y = 0; y < g.h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(im->data + size_t(y) * im->bytes_per_line);
        for (int x = 0; x < g.w; ++x) {
            const uint32_t p = row[x] & 0xffffff;
            unsigned char* o = &g.rgb[(size_t(y) * g.w + x) * 3];
            o[0] = (p >> 16) & 255;
            o[1] = (p >> 8) & 255;
            o[2] = p & 255;
            h = (h ^ p) * 1099511628211ull;
        }
    }
    g.hash = h;
    XDestroyImage(im);
    return true;
}

double MeanCentre(const Grab& g) {
    double s = 0;
    int n = 0;
    for (int y = g.h / 2 - 100; y < g.h / 2 + 100; ++y)
        for (int x = g.w / 2 - 100; x < g.w / 2 + 100; ++x) {
            const unsigned char* p = &g.rgb[(size_t(y) * g.w + x) * 3];
            s += (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0;
            ++n;
        }
    return s / n;
}

struct Look {
    double dark = 0;    // share of the screen that is dark space
    double centre = 0;  // share of the centre 160 x 160 that is not dark (the globe covers it)
    int light = 0;      // light pixels in the globe's square
};

Look Classify(const Grab& g) {
    Look l;
    auto px = [&](int x, int y) { return &g.rgb[(size_t(y) * g.w + x) * 3]; };
    long dark = 0;
    for (int y = 0; y < g.h; y += 2)
        for (int x = 0; x < g.w; x += 2) {
            const unsigned char* p = px(x, y);
            if (std::max({p[0], p[1], p[2]}) < 60) ++dark;
        }
    l.dark = double(dark) / (double(g.w / 2) * (g.h / 2));
    long lit = 0, n = 0;
    for (int y = g.h / 2 - 80; y < g.h / 2 + 80; ++y)
        for (int x = g.w / 2 - 80; x < g.w / 2 + 80; ++x) {
            const unsigned char* p = px(x, y);
            // The globe's night ocean is dark too, but blue: count it as globe, not as space.
            if (std::max({p[0], p[1], p[2]}) >= 60 || p[2] > p[0] + 12) ++lit;
            ++n;
        }
    l.centre = double(lit) / n;
    const int half = std::min(g.h, g.w) * 31 / 100;
    for (int y = g.h / 2 - half; y < g.h / 2 + half; ++y)
        for (int x = g.w / 2 - half; x < g.w / 2 + half; ++x) {
            const unsigned char* p = px(x, y);
            if (std::min({p[0], p[1], p[2]}) > 170) ++l.light;
        }
    return l;
}

void WritePpm(const Grab& g, const std::string& path) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << g.w << " " << g.h << "\n255\n";
    f.write(reinterpret_cast<const char*>(g.rgb.data()), std::streamsize(g.rgb.size()));
}

// CPU seconds (user + system) of a process and all of its descendants.
double TreeCpu(pid_t root) {
    const double tick = double(sysconf(_SC_CLK_TCK));
    std::vector<std::pair<pid_t, pid_t>> procs;  // pid, parent
    std::vector<double> cpu;
    if (DIR* dir = opendir("/proc")) {
        while (dirent* e = readdir(dir)) {
            const pid_t pid = pid_t(std::atoi(e->d_name));
            if (pid <= 0) continue;
            std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
            std::string s((std::istreambuf_iterator<char>(f)), {});
            const auto close = s.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream in(s.substr(close + 2));
            std::string state;
            long ppid = 0;
            in >> state >> ppid;
            std::string skip;
            for (int i = 0; i < 9; ++i) in >> skip;  // pgrp .. cmajflt
            double ut = 0, st = 0;
            in >> ut >> st;
            procs.push_back({pid, pid_t(ppid)});
            cpu.push_back((ut + st) / tick);
        }
        closedir(dir);
    }
    std::vector<pid_t> tree = {root};
    double total = 0;
    for (size_t i = 0; i < tree.size(); ++i)
        for (size_t j = 0; j < procs.size(); ++j) {
            if (procs[j].first == tree[i]) total += cpu[j];
            if (procs[j].second == tree[i]) tree.push_back(procs[j].first);
        }
    return total;
}

long HwmKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Without a window manager a window keeps the place and size it asked for: put every sizeable
// top-level window at the screen's corner, filling it, as the view's own window does.
void FitWindows(Display* d) {
    Window root = DefaultRootWindow(d), r, p, *kids = nullptr;
    unsigned n = 0;
    XWindowAttributes ra;
    XGetWindowAttributes(d, root, &ra);
    if (!XQueryTree(d, root, &r, &p, &kids, &n)) return;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, kids[i], &a) || a.map_state != IsViewable || a.override_redirect) continue;
        if (a.width < 200 || a.height < 200) continue;
        if (a.x != 0 || a.y != 0 || a.width != ra.width || a.height != ra.height)
            XMoveResizeWindow(d, kids[i], 0, 0, unsigned(ra.width), unsigned(ra.height));
    }
    if (kids) XFree(kids);
    XFlush(d);
}

// Screen changes seen while `seconds` pass, grabbing every 20 ms; `step` runs between grabs.
template <class F>
int WatchChanges(Display* d, double seconds, F step) {
    Grab g;
    TakeGrab(d, g);
    unsigned long long last = g.hash;
    int changes = 0;
    const auto t0 = Clock::now();
    while (Seconds(t0, Clock::now()) < seconds) {
        step(Seconds(t0, Clock::now()));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (TakeGrab(d, g) && g.hash != last) {
            ++changes;
            last = g.hash;
        }
    }
    return changes;
}

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--") {
            for (++i; i < argc; ++i) o.argv.push_back(argv[i]);
            break;
        } else if (a == "--mode") {
            o.mode = next();
        } else if (a == "--detect") {
            o.detect = next();
        } else if (a == "--timeout") {
            o.timeout = std::atof(next());
        } else if (a == "--still") {
            o.still = std::atof(next());
        } else if (a == "--drag") {
            o.drag = std::atof(next());
        } else if (a == "--spin") {
            o.spin = std::atof(next());
        } else if (a == "--marker-pixels") {
            o.markerPixels = std::atoi(next());
        } else if (a == "--click") {
            o.clickX = std::atoi(next());
            o.clickY = std::atoi(next());
        } else if (a == "--drag-centre") {
            o.dragX = std::atoi(next());
            o.dragY = std::atoi(next());
        } else if (a == "--swap-log") {
            o.swapLog = next();
        } else if (a == "--shot") {
            o.shot = next();
        } else {
            std::fprintf(stderr, "xrun: unknown option %s\n", a.c_str());
            return false;
        }
    }
    if (o.argv.empty()) std::fprintf(stderr, "usage: xrun [options] -- PROGRAM ARGS...\n");
    o.argv.push_back(nullptr);
    return o.argv.size() > 1;
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

double MedianSwap(const std::string& path, double fromS, double toS, Clock::time_point exec, int& frames) {
    std::ifstream f(path);
    std::vector<long long> t;
    long long v = 0;
    const long long base = std::chrono::duration_cast<std::chrono::nanoseconds>(exec.time_since_epoch()).count();
    while (f >> v) {
        const double s = double(v - base) * 1e-9;
        if (s >= fromS && s <= toS) t.push_back(v);
    }
    std::vector<double> d;
    for (size_t i = 1; i < t.size(); ++i) d.push_back(double(t[i] - t[i - 1]) * 1e-6);
    frames = int(d.size());
    if (d.empty()) return NAN;
    std::nth_element(d.begin(), d.begin() + long(d.size() / 2), d.end());
    return d[d.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "xrun: no X display\n");
        return 2;
    }
    // Windows come and go while we look at them (a peer's splash, a closed dialog): Xlib's
    // default handler would end this process, and the run with it, on the first BadWindow.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Grab g;
    TakeGrab(d, g);
    const double background = MeanCentre(g);
    if (!o.swapLog.empty()) setenv("GLOBE_SWAP_LOG", o.swapLog.c_str(), 1);

    const auto exec = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(o.argv[0], o.argv.data());
        _exit(127);
    }
    double ready = -1;
    int fitted = 0;
    while (Seconds(exec, Clock::now()) < o.timeout) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            std::printf("error=exited\n");
            return 1;
        }
        const auto t = Clock::now();
        if (!TakeGrab(d, g)) continue;
        bool ok = false;
        if (o.detect == "change") {
            ok = std::fabs(MeanCentre(g) - background) > 0.04;
        } else {
            const Look l = Classify(g);
            if (std::getenv("XRUN_DEBUG"))
                std::fprintf(stderr, "xrun: %.3f s dark %.2f centre %.2f light %d\n", Seconds(exec, t), l.dark,
                             l.centre, l.light);
            ok = l.dark > 0.3 && l.centre > 0.6 && l.light >= o.markerPixels;
        }
        if (ok) {
            // The grab began at t: the screen showed the globe no later than that.
            ready = Seconds(exec, t);
            break;
        }
        if (fitted++ % 10 == 0) FitWindows(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ready < 0) {
        if (!o.shot.empty()) WritePpm(g, o.shot);
        Stop(pid);
        std::printf("error=timeout\n");
        return 1;
    }
    if (!o.shot.empty()) WritePpm(g, o.shot);
    std::printf("ready_s=%.3f", ready);

    if (o.mode == "frame") {
        std::this_thread::sleep_for(std::chrono::duration<double>(0.5 + o.spin));
        Stop(pid);
        int frames = 0;
        const double ms = MedianSwap(o.swapLog, ready + 0.5, ready + 0.5 + o.spin, exec, frames);
        std::printf(" frame_ms=%.2f frames=%d\n", ms, frames);
        return 0;
    }

    // A click as a person gives it: press, a short hold, release.
    XTestFakeMotionEvent(d, -1, o.clickX, o.clickY, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    std::this_thread::sleep_for(std::chrono::seconds(1));

    double c0 = TreeCpu(pid);
    auto t0 = Clock::now();
    const int stillChanges = WatchChanges(d, o.still, [](double) {});
    if (!o.shot.empty() && TakeGrab(d, g)) WritePpm(g, o.shot + ".still.ppm");
    double stillCores = (TreeCpu(pid) - c0) / Seconds(t0, Clock::now());

    // A drag back and forth across the globe, 300 px a second, one motion every 16 ms.
    const int cx = o.dragX >= 0 ? o.dragX : g.w / 2, cy = o.dragY >= 0 ? o.dragY : g.h / 2;
    XTestFakeMotionEvent(d, -1, cx - 100, cy, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XFlush(d);
    c0 = TreeCpu(pid);
    t0 = Clock::now();
    double lastMove = 0;
    const int dragChanges = WatchChanges(d, o.drag, [&](double s) {
        while (lastMove + 0.016 <= s) {
            lastMove += 0.016;
            const double phase = std::fmod(lastMove * 300.0, 400.0);
            const int x = cx - 100 + int(phase < 200 ? phase : 400 - phase);
            XTestFakeMotionEvent(d, -1, x, cy + int(40 * std::sin(lastMove)), CurrentTime);
        }
        XFlush(d);
    });
    const double dragCores = (TreeCpu(pid) - c0) / Seconds(t0, Clock::now());
    if (!o.shot.empty() && TakeGrab(d, g)) WritePpm(g, o.shot + ".drag.ppm");
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    const long hwm = HwmKb(pid);
    Stop(pid);
    std::printf(" still_cores=%.4f still_changes_per_s=%.2f drag_cores=%.3f drag_changes_per_s=%.2f hwm_mb=%.1f\n",
                stillCores, stillChanges / o.still, dragCores, dragChanges / o.drag, double(hwm) / 1024.0);
    XCloseDisplay(d);
    return 0;
}
