// SPDX-License-Identifier: MIT
// Key press to changed pixels on screen, through the X server.
//
//   keylatency --launcher OPEN-WITH --program NIBBLET --file FILE
//              [--signature SIG] [--presses N] [--width W] [--height H]
//              [--key right|byte|undo] [--overview on|off] [--values 1|2]
//              [--pause MS]
//
// Starts the program the way the desktop does (the launcher hands the file
// over on an inherited pipe), sizes the file's window to W x H,
// then presses a key with XTest N times: Right (the default); the second
// digit of a typed byte ("4", then "1" timed; Ctrl+Z afterwards, untimed,
// so that nothing is left to save); or Ctrl+Z (the byte typed first,
// untimed). Each time it reads back the screen
// row that holds the red cursor boxes with XGetImage until its pixels change;
// the time from the key press to the read that first shows the change is one
// sample. The row is found again after every press from the red pixels, so
// the program relies on no layout formula. Prints median and p90; the goal
// (median <= 4 ms) is reported, not asserted. Run it on a display of its own
// (bench/keylatency starts Xvfb).
//
// With --values 1 the window shows its values panel (Ctrl+I) first, and a
// sample ends only once the panel's pixels have changed too, so that the
// figure covers the whole frame the key press changes. --values 2 shows the
// panel but times the cursor row alone, as without it. --pause waits until
// the screen has been still that long before each press (30 ms): a window
// that has not drawn for a second gives its picture up unless it is the
// active one.
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kGoalMedianMs = 4.0;
constexpr int kWarmUpPresses = 5;
constexpr auto kChangeTimeout = std::chrono::seconds(2);

struct Options {
    std::string launcher;
    std::string program;
    std::string signature = "application/x-vnd.QZ.Nibblet";
    std::string file;
    int presses = 200;
    int pauseMs = 30;  // stillness before each press
    int width = 1280;
    int height = 800;
    std::string key = "right";
    bool overview = true;  // off: Ctrl+B hides the overview bar first
    bool values = false;
    bool cursorOnly = false;  // the panel shown, but only the cursor row timed
};

// The values panel's height at the window's bottom: ten lines of the fixed
// font and its margins.
constexpr int kPanelHeight = 10 * 14 + 10;

// The program under test, ended on the way out, also when a step fails.
pid_t gProgram = 0;
void End(pid_t pid);

[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "keylatency: %s\n", what);
    End(gProgram);
    exit(1);
}

std::optional<Options> Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--launcher")
            options.launcher = value;
        else if (key == "--program")
            options.program = value;
        else if (key == "--key")
            options.key = value;
        else if (key == "--signature")
            options.signature = value;
        else if (key == "--file")
            options.file = value;
        else if (key == "--presses")
            options.presses = atoi(value);
        else if (key == "--pause")
            options.pauseMs = atoi(value);
        else if (key == "--width")
            options.width = atoi(value);
        else if (key == "--height")
            options.height = atoi(value);
        else if (key == "--overview" && (strcmp(value, "on") == 0 || strcmp(value, "off") == 0))
            options.overview = strcmp(value, "on") == 0;
        else if (key == "--values") {
            options.values = atoi(value) != 0;
            options.cursorOnly = atoi(value) == 2;
        }
        else
            return std::nullopt;
    }
    if (argc % 2 == 0 || options.launcher.empty() || options.program.empty() ||
        options.file.empty() || options.presses < 1 || options.width < 1 || options.height < 1)
        return std::nullopt;
    return options;
}

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// A rectangle of the screen as it is now.
struct Picture {
    int width = 0, height = 0;
    std::vector<char> bytes;
    int bytesPerLine = 0;

    bool operator==(const Picture& other) const
    {
        return width == other.width && height == other.height && bytes == other.bytes;
    }

    // Pixel (x, y) as red, green, blue, for 24- and 32-bit visuals.
    void Rgb(int x, int y, int* r, int* g, int* b) const
    {
        uint32_t pixel;
        memcpy(&pixel, bytes.data() + size_t(y) * bytesPerLine + size_t(x) * 4, 4);
        *r = int((pixel >> 16) & 0xFF);
        *g = int((pixel >> 8) & 0xFF);
        *b = int(pixel & 0xFF);
    }
};

class ScreenReader {
public:
    explicit ScreenReader(Display* display) : fDisplay(display), fRoot(DefaultRootWindow(display)) {}

    Picture Read(int x, int y, int width, int height)
    {
        XImage* image = XGetImage(fDisplay, fRoot, x, y, unsigned(width), unsigned(height),
                                  AllPlanes, ZPixmap);
        if (!image)
            Fail("XGetImage failed");
        if (image->bits_per_pixel != 32)
            Fail("the screen needs 32 bits per pixel (Xvfb -screen 0 WxHx24)");
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.bytesPerLine = image->bytes_per_line;
        picture.bytes.assign(image->data, image->data + size_t(image->bytes_per_line) * height);
        XDestroyImage(image);
        return picture;
    }

    // Reads until two reads a little apart agree, so that a frame that is
    // still being put on screen is not taken for the settled one.
    Picture Settled(int x, int y, int width, int height, std::chrono::milliseconds quiet)
    {
        Picture last = Read(x, y, width, height);
        auto since = Clock::now();
        const auto deadline = since + std::chrono::seconds(10);
        while (Clock::now() - since < quiet) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Picture now = Read(x, y, width, height);
            if (!(now == last)) {
                last = std::move(now);
                since = Clock::now();
            }
            if (Clock::now() > deadline)
                Fail("the window never settles");
        }
        return last;
    }

private:
    Display* fDisplay;
    Window fRoot;
};

std::string Title(Display* display, Window window)
{
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netName, 0, 4096, False, utf8, &type, &format, &count,
                           &after, &data) == Success && data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

pid_t WindowPid(Display* display, Window window)
{
    Atom atom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, atom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success && data) {
        if (count == 1 && format == 32)
            pid = pid_t(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

// The viewable top-level window whose title holds text, within the time.
Window FindWindowWithin(Display* display, const std::string& text, std::chrono::milliseconds time)
{
    const auto deadline = Clock::now() + time;
    while (Clock::now() < deadline) {
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; i++) {
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable &&
                    Title(display, children[i]).find(text) != std::string::npos)
                    found = children[i];
            }
            if (children)
                XFree(children);
        }
        if (found)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

// The viewable top-level window whose title names the file.
Window FindWindow(Display* display, const std::string& file)
{
    const Window window = FindWindowWithin(display, file, std::chrono::seconds(15));
    if (window == 0)
        Fail("the file's window did not appear");
    return window;
}

// The rows of the screen that hold the red cursor boxes.
bool FindCursorRows(const Picture& picture, int* top, int* bottom)
{
    *top = picture.height;
    *bottom = -1;
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width; x++) {
            int r, g, b;
            picture.Rgb(x, y, &r, &g, &b);
            if (r >= 200 && g <= 60 && b <= 60) {
                *top = std::min(*top, y);
                *bottom = std::max(*bottom, y);
            }
        }
    }
    return *bottom >= *top;
}

void Launch(const Options& options)
{
    const char* argv[] = {options.launcher.c_str(), options.program.c_str(),
                          options.signature.c_str(), options.file.c_str(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        Fail("cannot start the launcher");
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("the launcher did not hand the file over");
}

// SIGTERM each second until the program ends; SIGKILL after 10 s.
void End(pid_t pid)
{
    if (pid <= 0)
        return;
    for (int second = 0; second < 10; second++) {
        kill(pid, SIGTERM);
        for (int i = 0; i < 100; i++) {
            if (waitpid(pid, nullptr, WNOHANG) == pid || (kill(pid, 0) != 0 && errno == ESRCH))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    // Nearest rank.
    const size_t rank = size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> parsed = Parse(argc, argv);
    if (!parsed) {
        fprintf(stderr,
                "usage: keylatency --launcher OPEN-WITH --program NIBBLET --file FILE\n"
                "                  [--signature SIG] [--presses N] [--width W] [--height H]\n"
                "                  [--key right|byte|undo] [--overview on|off] [--values 1|2] [--pause MS]\n");
        return 2;
    }
    const Options& options = *parsed;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        Fail("cannot open the display");
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        Fail("the X server has no XTest");
    if (DisplayWidth(display, DefaultScreen(display)) < options.width ||
        DisplayHeight(display, DefaultScreen(display)) < options.height)
        Fail("the screen is smaller than the window");

    // The program that the launcher starts detached comes to us when the
    // launcher ends, so that we can wait for it to end.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    Launch(options);
    const Window window = FindWindow(display, options.file);
    const pid_t pid = WindowPid(display, window);
    gProgram = pid;

    // No window manager: the window takes the size and place it is given.
    XMoveResizeWindow(display, window, 0, 0, unsigned(options.width), unsigned(options.height));
    XSync(display, False);
    for (int i = 0; i < 500; i++) {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, window, &attributes);
        if (attributes.width == options.width && attributes.height == options.height)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The open panel comes after the file's window, in front of it and with
    // the focus: the file's window is brought back up, as a click would.
    FindWindowWithin(display, "Open", std::chrono::seconds(3));
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    if (options.values) {
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        const KeyCode i = XKeysymToKeycode(display, XK_i);
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XTestFakeKeyEvent(display, i, True, CurrentTime);
        XTestFakeKeyEvent(display, i, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        XFlush(display);
    }
    const int panelTop = options.height - kPanelHeight;

    if (!options.overview) {
        // Data Bytes > Show Overview, with its shortcut.
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        const KeyCode b = XKeysymToKeycode(display, XK_b);
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        XTestFakeKeyEvent(display, b, True, CurrentTime);
        XTestFakeKeyEvent(display, b, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    ScreenReader screen(display);
    const KeyCode right = XKeysymToKeycode(display, XK_Right);
    const KeyCode four = XKeysymToKeycode(display, XK_4);
    const KeyCode one = XKeysymToKeycode(display, XK_1);
    const KeyCode zee = XKeysymToKeycode(display, XK_z);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    auto tap = [&](KeyCode code, KeyCode modifier = 0) {
        if (modifier)
            XTestFakeKeyEvent(display, modifier, True, CurrentTime);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        if (modifier)
            XTestFakeKeyEvent(display, modifier, False, CurrentTime);
        XFlush(display);
    };
    // The timed key, the Ctrl held with it, and what comes before and after
    // it untimed.
    KeyCode timed = right, held = 0;
    std::function<void()> before = [] {}, after = [] {};
    if (options.key == "byte") {
        timed = one;
        before = [&] { tap(four); };
        after = [&] { tap(zee, control); };
    } else if (options.key == "undo") {
        timed = zee;
        held = control;
        before = [&] {
            tap(four);
            tap(one);
        };
    } else if (options.key != "right") {
        Fail("--key is right, byte or undo");
    }
    std::vector<double> samples;
    int lost = 0;
    for (int press = 0; press < kWarmUpPresses + options.presses; press++) {
        before();
        const Picture whole =
            screen.Settled(0, 0, options.width, options.height, std::chrono::milliseconds(
                                                                    press == 0 ? std::max(500, options.pauseMs) : options.pauseMs));
        int top, bottom;
        if (!FindCursorRows(whole, &top, &bottom))
            Fail("no red cursor box in the window");
        const int rows = bottom - top + 1;
        const Picture shown = screen.Read(0, top, options.width, rows);
        const Picture panelBefore =
            options.values ? screen.Read(0, panelTop, options.width, kPanelHeight) : Picture();
        bool rowChanged = false;
        bool panelChanged = !options.values || options.cursorOnly;

        if (held) {
            XTestFakeKeyEvent(display, held, True, CurrentTime);
            XFlush(display);
        }
        const auto pressed = Clock::now();
        XTestFakeKeyEvent(display, timed, True, CurrentTime);
        XFlush(display);
        bool changed = false;
        Clock::time_point seen;
        while (Clock::now() - pressed < kChangeTimeout) {
            if (!rowChanged)
                rowChanged = !(screen.Read(0, top, options.width, rows) == shown);
            if (!panelChanged)
                panelChanged =
                    !(screen.Read(0, panelTop, options.width, kPanelHeight) == panelBefore);
            seen = Clock::now();
            if (rowChanged && panelChanged) {
                changed = true;
                break;
            }
        }
        XTestFakeKeyEvent(display, timed, False, CurrentTime);
        if (held)
            XTestFakeKeyEvent(display, held, False, CurrentTime);
        XFlush(display);
        after();
        if (press < kWarmUpPresses)
            continue;
        if (changed)
            samples.push_back(Milliseconds(seen - pressed));
        else
            lost++;
    }
    End(pid);
    gProgram = 0;
    XCloseDisplay(display);

    if (samples.empty())
        Fail("no key press changed the screen");
    printf("Overview bar %s\n", options.overview ? "shown" : "hidden");
    const char* what = options.key == "byte"   ? "the second digit of a typed byte"
                       : options.key == "undo" ? "Ctrl+Z of a typed byte"
                                               : "Right";
    printf("Key press (%s, XTest) to changed pixels on screen, Nibblet window %d x %d%s\n", what,
           options.width, options.height,
           !options.values ? ""
           : options.cursorOnly ? ", values panel shown (cursor row timed)"
                                : ", values panel shown (its pixels changed too)");
    const std::string lostText =
        lost ? ", " + std::to_string(lost) + " without a change in 2 s" : std::string();
    printf("presses %zu (+%d warm-up)%s\n", samples.size(), kWarmUpPresses, lostText.c_str());
    const double median = Median(samples);
    printf("median %.2f ms  p90 %.2f ms  min %.2f ms  max %.2f ms\n", median,
           Percentile(samples, 0.9), *std::min_element(samples.begin(), samples.end()),
           *std::max_element(samples.begin(), samples.end()));
    printf("goal: median <= %.0f ms  %s\n", kGoalMedianMs,
           median <= kGoalMedianMs ? "met" : "MISSED");
    return 0;
}
