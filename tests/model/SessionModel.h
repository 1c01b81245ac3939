// SPDX-License-Identifier: MIT
// A reference model of one editor window on one file, in plain C++ with no
// platform: what the file holds, what the hex view's state is and which save
// questions come, for every user action. It is written from the editor's
// described behaviour, with the mended faults: a write-back that fails keeps
// the edit, a typed byte is brought to the mark's place, a page never holds
// more than 16384 bytes, positions are 64-bit and held to the range the view
// names, a size text that is no whole number is refused and a negative
// position goes to 0;
// only typed and pasted bytes are written back, never past the file's end; a
// file window that reaches the file's end is not reloaded while the page
// starts inside it; a byte typed or pasted where the file has none is not
// stored; the wheel scrolls as Shift+Up and Shift+Down do. The file is held
// as its length and the runs of bytes it has, so that a sparse file of many
// GiB costs no more than the bytes written into it; the address column
// widens past eight digits for a file beyond 4 GiB.
//
// The session test drives a real window with the same actions and compares.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace model {

constexpr int32_t kWindowSize = 16384;
constexpr int32_t kPrimary = 1;

// Key codes as the desktop delivers them.
enum : uint8_t {
    kPageUp = 0x0B,
    kPageDown = 0x0C,
    kLeft = 0x1C,
    kRight = 0x1D,
    kUp = 0x1E,
    kDown = 0x1F,
};

inline bool IsNavigation(uint8_t key)
{
    return key == kPageUp || key == kPageDown || key == kLeft || key == kRight || key == kUp
           || key == kDown;
}

// File positions are 64-bit; the view names none beyond 2^32 below the top
// of the range, and its page begins no more than 2^32 before the file.
constexpr int64_t kLastPosition = INT64_MAX - (int64_t(1) << 32);
constexpr int64_t kFirstTop = -(int64_t(1) << 32);

inline int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

inline int64_t ClampPosition(int64_t value)
{
    return value < 0 ? 0 : value > kLastPosition ? kLastPosition : value;
}

// A window index for the top of the page of a file window at offset.
inline int64_t ClampShow(int64_t offset, int64_t show)
{
    const int64_t low = kFirstTop - offset, high = kLastPosition - offset;
    return show < low ? low : show > high ? high : show;
}

// Hexadecimal digits for the addresses of a file whose largest position is
// largest: eight while they suffice, else as many as it needs.
inline int32_t AddressDigits(int64_t largest)
{
    int32_t digits = 8;
    while (digits < 16 && largest > 0 && (uint64_t(largest) >> (4 * digits)) != 0)
        digits++;
    return digits;
}

// A file's bytes: its length and the runs of bytes written into it, apart
// and in order; every other byte reads as zero, as in the holes of a sparse
// file. A file read whole is one run.
class SparseFile {
public:
    SparseFile() = default;
    SparseFile(const std::vector<uint8_t>& bytes) : fLength(int64_t(bytes.size()))
    {
        if (!bytes.empty())
            fRuns[0] = bytes;
    }

    int64_t size() const { return fLength; }
    const std::map<int64_t, std::vector<uint8_t>>& Runs() const { return fRuns; }

    // A cut drops the bytes from n on; a grow adds zeros.
    void Resize(int64_t n)
    {
        if (n < fLength) {
            fRuns.erase(fRuns.lower_bound(n), fRuns.end());
            if (!fRuns.empty()) {
                auto last = std::prev(fRuns.end());
                if (last->first + int64_t(last->second.size()) > n)
                    last->second.resize(size_t(n - last->first));
            }
        }
        fLength = n;
    }

    // count bytes from first into out; none past the end is asked for.
    void Read(int64_t first, int64_t count, uint8_t* out) const
    {
        if (count <= 0)
            return;
        memset(out, 0, size_t(count));
        auto it = fRuns.upper_bound(first);
        if (it != fRuns.begin())
            --it;
        for (; it != fRuns.end() && it->first < first + count; ++it) {
            const int64_t from = std::max(first, it->first);
            const int64_t to = std::min(first + count, it->first + int64_t(it->second.size()));
            if (from < to)
                memcpy(out + (from - first), it->second.data() + (from - it->first),
                       size_t(to - from));
        }
    }

    std::vector<uint8_t> Read(int64_t first, int64_t count) const
    {
        std::vector<uint8_t> bytes(size_t(count > 0 ? count : 0));
        Read(first, count, bytes.data());
        return bytes;
    }

    // One byte at a position inside the file.
    void Write(int64_t position, uint8_t byte)
    {
        auto next = fRuns.upper_bound(position);
        if (next != fRuns.begin()) {
            auto run = std::prev(next);
            const int64_t end = run->first + int64_t(run->second.size());
            if (position < end) {
                run->second[size_t(position - run->first)] = byte;
                return;
            }
            if (position == end) {
                run->second.push_back(byte);
                if (next != fRuns.end() && next->first == position + 1) {
                    run->second.insert(run->second.end(), next->second.begin(), next->second.end());
                    fRuns.erase(next);
                }
                return;
            }
        }
        std::vector<uint8_t> bytes{byte};
        if (next != fRuns.end() && next->first == position + 1) {
            bytes.insert(bytes.end(), next->second.begin(), next->second.end());
            fRuns.erase(next);
        }
        fRuns[position] = std::move(bytes);
    }

    void Write(int64_t first, const std::vector<uint8_t>& bytes)
    {
        for (size_t i = 0; i < bytes.size(); i++)
            Write(first + int64_t(i), bytes[i]);
    }

    // Every byte: only for a file small enough to hold whole.
    std::vector<uint8_t> Whole() const { return Read(0, fLength); }

private:
    int64_t fLength = 0;
    std::map<int64_t, std::vector<uint8_t>> fRuns;
};

// A number typed into a dialog: after blanks and a sign, hexadecimal digits
// after "0x" or "0X" when at least one follows, else decimal digits.
struct TypedNumber {
    bool found = false;    // the text starts with a number
    bool whole = false;    // nothing but blanks after it
    bool inRange = false;  // it fits the signed 64-bit range
    int64_t value = 0;     // held to that range; 0 when none was found
};

inline TypedNumber ReadNumber(const std::string& text)
{
    TypedNumber result;
    size_t at = 0;
    auto blank = [&](size_t i) { return i < text.size() && strchr(" \t\n\v\f\r", text[i]); };
    while (blank(at))
        at++;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+'))
        at++;
    if (at >= text.size() || !isdigit(static_cast<unsigned char>(text[at])))
        return result;
    result.found = true;
    int base = 10;
    if (text.compare(at, 1, "0") == 0 && at + 2 < text.size() && tolower(text[at + 1]) == 'x'
        && isxdigit(static_cast<unsigned char>(text[at + 2]))) {
        base = 16;
        at += 2;
    }
    size_t end = at;
    while (end < text.size() && (base == 16 ? isxdigit(static_cast<unsigned char>(text[end]))
                                            : isdigit(static_cast<unsigned char>(text[end]))))
        end++;
    const std::string digits = text.substr(at, end - at);
    errno = 0;
    const unsigned long long magnitude = strtoull(digits.c_str(), nullptr, base);
    const unsigned long long limit = negative ? (1ull << 63) : (1ull << 63) - 1;
    const bool huge = errno == ERANGE || magnitude > limit;
    result.inRange = !huge;
    if (huge)
        result.value = negative ? INT64_MIN : INT64_MAX;
    else if (negative)
        result.value = magnitude == 0 ? 0 : -int64_t(magnitude - 1) - 1;
    else
        result.value = int64_t(magnitude);
    while (blank(end))
        end++;
    result.whole = end == text.size();
    return result;
}

inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int size = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size_t(size > 0 ? size : 0), '\0');
    vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

// The grid of the dump for a view of width x height pixels (bounds right -
// left, bottom - top) and a cell of charwidth x lineheight; extra address
// cells beyond eight come off the width first, and every byte cell moves
// right by them.
struct Grid {
    int32_t charwidth = 0;
    int32_t lineheight = 0;
    int32_t columns = 1;
    int32_t rows = 1;
    int32_t extra = 0;

    static Grid For(int32_t charwidth, int32_t lineheight, double width, double height,
                    int32_t extra)
    {
        Grid grid;
        grid.charwidth = charwidth;
        grid.lineheight = lineheight;
        grid.extra = extra > 0 ? extra : 0;
        grid.columns = int32_t((int64_t(std::trunc(width / charwidth)) - 10 - grid.extra) / 4);
        grid.rows = int32_t(std::trunc(height / lineheight)) - 2;
        // A page holds at most the 16384 bytes of the file window; the rows
        // below stay blank.
        if (grid.columns > kWindowSize)
            grid.columns = kWindowSize;
        if (grid.columns > 0 && grid.rows > kWindowSize / grid.columns)
            grid.rows = kWindowSize / grid.columns;
        return grid;
    }
};

// Where a point of the view lands on the byte grid.
struct Hit {
    bool inside = false;
    int32_t column = -1;   // byte column
    int32_t row = -1;      // data row
    int64_t windowindex = -1;
    int64_t position = -1;
};

struct Buffer {
    int64_t offset = 0;
    std::vector<uint8_t> bytes;  // len == bytes.size()
};

// The edits of the window for undo and redo: a step per typed byte or paste,
// with the bytes before and after it, and whether the file holds its new
// bytes. A session never comes near the history's bound of 64 MiB, so the
// model keeps every step.
struct UndoStep {
    uint64_t serial = 0;
    int64_t position = 0;
    std::vector<uint8_t> before, after;
    bool infile = false;
    int64_t End() const { return position + int64_t(before.size()); }
};

class UndoSteps {
public:
    bool CanUndo() const { return done > 0; }
    bool CanRedo() const { return done < steps.size(); }
    const UndoStep* Next(bool undo) const
    {
        if (undo)
            return CanUndo() ? &steps[done - 1] : nullptr;
        return CanRedo() ? &steps[done] : nullptr;
    }
    void Moved(bool undo)
    {
        if (undo && CanUndo())
            done--;
        else if (!undo && CanRedo())
            done++;
    }

    // A new step; what was undone can no longer be redone. An undo not yet
    // written waits aside: the file still holds that step done.
    void Record(int64_t position, const uint8_t* before, const uint8_t* after, int64_t count)
    {
        if (count <= 0)
            return;
        for (size_t i = done; i < steps.size(); i++)
            if (steps[i].infile)
                shelved.push_back(steps[i]);
        steps.resize(done);
        UndoStep step;
        step.serial = ++serial;
        step.position = position;
        step.before.assign(before, before + count);
        step.after.assign(after, after + count);
        steps.push_back(std::move(step));
        done = steps.size();
    }

    // The window first .. end - 1 was written: the file holds what the
    // steps there say.
    void Written(int64_t first, int64_t end)
    {
        for (size_t i = 0; i < steps.size(); i++)
            if (Overlaps(steps[i], first, end))
                steps[i].infile = i < done;
        std::erase_if(shelved, [&](const UndoStep& step) { return Overlaps(step, first, end); });
    }

    // The window's changes were answered "No": undos never written count as
    // done again; edits never written go.
    void Dropped(int64_t first, int64_t end)
    {
        while (done < steps.size() && steps[done].infile && Overlaps(steps[done], first, end))
            done++;
        for (size_t i = steps.size(); i-- > 0;)
            if (Overlaps(steps[i], first, end) && (i < done) != steps[i].infile)
                Erase(i);
        // The file holds the undos set aside done, as the newest steps.
        std::vector<UndoStep> back;
        for (size_t i = 0; i < shelved.size();) {
            if (Overlaps(shelved[i], first, end)) {
                back.push_back(shelved[i]);
                shelved.erase(shelved.begin() + std::ptrdiff_t(i));
            } else {
                i++;
            }
        }
        if (back.empty())
            return;
        steps.resize(done);
        steps.insert(steps.end(), back.begin(), back.end());
        done = steps.size();
    }

    // The file ends at size now.
    void Truncated(int64_t size)
    {
        Cut(shelved, size);
        for (size_t i = steps.size(); i-- > 0;) {
            UndoStep& step = steps[i];
            if (step.End() <= size)
                continue;
            if (step.position >= size) {
                Erase(i);
                continue;
            }
            step.before.resize(size_t(size - step.position));
            step.after.resize(size_t(size - step.position));
        }
    }

private:
    static bool Overlaps(const UndoStep& step, int64_t first, int64_t end)
    {
        return step.position < end && step.End() > first;
    }
    void Erase(size_t i)
    {
        steps.erase(steps.begin() + std::ptrdiff_t(i));
        if (i < done)
            done--;
    }

    static void Cut(std::vector<UndoStep>& list, int64_t size)
    {
        std::erase_if(list, [&](const UndoStep& step) { return step.position >= size; });
        for (UndoStep& step : list) {
            if (step.End() > size) {
                step.before.resize(size_t(size - step.position));
                step.after.resize(size_t(size - step.position));
            }
        }
    }

    std::vector<UndoStep> steps;  // oldest first; steps[0 .. done - 1] are done
    // Undone in memory, then cleared from redo by a new edit; oldest first.
    std::vector<UndoStep> shelved;
    size_t done = 0;
    uint64_t serial = 0;
};

struct ViewState {
    std::vector<uint8_t> data = std::vector<uint8_t>(kWindowSize, 0);
    int64_t offset = 0;
    // The file's length at the last load (-1: none yet), which sets the
    // address column's width.
    int64_t filesize = -1;
    bool changed = false;
    int32_t len = 0;
    // Window indexes typed or pasted since the last write-back.
    std::vector<bool> marked = std::vector<bool>(kWindowSize, false);
    // The loaded bytes reach the file's end.
    bool atend = false;
    std::vector<std::array<uint8_t, 3>> colors =
        std::vector<std::array<uint8_t, 3>>(kWindowSize, {0, 0, 0});
    int64_t showoffset = 0;
    Grid grid;
    int32_t downcol = -1, downrow = -1;
    int64_t downpos = -1;
    int64_t markpos = 0;
    int64_t selstart = -1, selend = -1;
    uint8_t enteredbyte = 0;
    bool entering = false;
    bool selecting = false;
    Buffer intbuffer;
    UndoSteps history;
    // A selection being dragged: where it started, the byte last under the
    // pointer, and the selection before the press.
    bool dragging = false;
    int64_t anchor = -1, dragpos = -1, keptselstart = -1, keptselend = -1;
    // A byte typed past the file's end has been told of in this window.
    bool pastendtold = false;
};

class Session {
public:
    // The save question's buttons, from left to right.
    enum Answer { kCancel = 0, kNo = 1, kYes = 2 };
    // Answers a save question with the text shown.
    std::function<Answer(const std::string& question)> ask;
    // Hears a message box with one button, with the text shown.
    std::function<void(const std::string& text)> told;

    std::string path;
    SparseFile file;
    bool autosave = false;
    bool hexmode = true;
    ViewState view;
    std::string title;
    // The view's size in pixels (bounds right - left, bottom - top) and its
    // cell, which the next Draw turns into the grid.
    double viewwidth = 0, viewheight = 0;
    int32_t charwidth = 7, lineheight = 14;
    // Whether the picture shows the mark where it is (a primary press alone
    // moves the mark without a redraw), and whether a dialog is open.
    bool drawn = true;
    // The pointer's last place over the view, which a redraw reads out in
    // the title again.
    bool pointerinside = false;
    int32_t pointerx = 0, pointery = 0;
    bool sizedialog = false, posdialog = false;
    int64_t oldshowoffset = 0, oldbufferoffset = 0, pos = 0;
    int writes = 0;  // write-backs and size changes so far
    // The last save question was answered "Cancel".
    bool cancelled = false;
    float wheellines = 0, wheelpages = 0;  // wheel movement not yet a step

    // A new editor window on the file: the view is attached, loaded at 0
    // and drawn.
    void Open(double width, double height)
    {
        view = ViewState();
        wheellines = wheelpages = 0;
        view.grid = Grid{charwidth, lineheight, 1, 1, 0};
        autosave = false;
        hexmode = true;
        title = path;
        viewwidth = width;
        viewheight = height;
        sizedialog = posdialog = false;
        oldshowoffset = oldbufferoffset = pos = 0;
        ShowMark();
        Draw();
    }

    // The window is asked to close: the write-back, then it is gone; false
    // when "Cancel" keeps it open with its changes.
    bool Close()
    {
        savebuffer(autosave);
        return !view.changed;
    }

    void Resize(double width, double height)
    {
        viewwidth = width;
        viewheight = height;
        Draw();
    }

    // One key: its bytes (one for a key code), Shift held or not.
    void Key(const std::string& bytes, bool shift)
    {
        if (bytes.empty())
            return;
        uint8_t key = uint8_t(bytes[0]);
        // Home and End: the mark to its line's first or last byte (the
        // file's last byte on its last line); nothing is typed.
        if (bytes.size() == 1 && (key == 0x01 || key == 0x04)) {
            view.entering = false;
            const int64_t columns = view.grid.columns;
            if (columns <= 0)
                return;
            const int64_t top = int64_t(view.offset) + view.showoffset;
            const int64_t into = view.markpos - top;
            const int64_t line = into >= 0 ? into / columns : -((-into + columns - 1) / columns);
            const int64_t first = top + line * columns;
            int64_t target = first;
            if (key == 0x04) {
                target = first + columns - 1;
                if (view.filesize > 0 && first < view.filesize && target >= view.filesize)
                    target = view.filesize - 1;
            }
            view.markpos = ClampPosition(target);
            ShowMark();
            return;
        }
        if (bytes.size() == 1 && IsNavigation(key)) {
            int64_t step = NavigationStep(key);
            if (shift) {
                const int64_t before = view.showoffset;
                view.showoffset = ClampShow(view.offset, SaturatingAdd(view.showoffset, step));
                loadbuffer();
                if (cancelled)
                    view.showoffset = before;
                else
                    Draw();
            } else {
                const int64_t before = view.markpos;
                view.markpos = ClampPosition(SaturatingAdd(view.markpos, step));
                ShowMark();
                if (cancelled)
                    view.markpos = before;
                else
                    view.entering = false;
            }
        }
        if (hexmode) {
            if (bytes.size() != 1)
                return;
            int ch = tolower(key);
            if (ch >= 'a' && ch <= 'f')
                enterbyte(uint8_t(ch - 'a' + 10));
            else if (ch >= '0' && ch <= '9')
                enterbyte(uint8_t(ch - '0'));
        } else if (!IsNavigation(key)) {
            enterbyte(key);
        }
    }

    // The wheel over the view: angle in the desktop's units (120 a notch,
    // positive up), pixels from a touchpad (0: none).
    void Wheel(int angle, int pixels, bool shift)
    {
        const float delta = float(-angle) / 120.0f;
        int64_t step;
        float* rest;
        float amount;
        if (shift) {
            step = int64_t(view.grid.columns) * view.grid.rows;
            rest = &wheelpages;
            amount = delta;
        } else {
            step = view.grid.columns;
            rest = &wheellines;
            amount = pixels != 0 && view.grid.lineheight > 0
                         ? float(-pixels) / float(view.grid.lineheight)
                         : delta * 3;
        }
        *rest = std::clamp(*rest + amount, -4096.0f, 4096.0f);
        int32_t count = int32_t(std::trunc(*rest));
        *rest -= float(count);
        if (count == 0 || step <= 0)
            return;
        const int64_t before = view.showoffset;
        for (int32_t i = 0; i < std::abs(count); i++) {
            view.showoffset =
                ClampShow(view.offset, SaturatingAdd(view.showoffset, count > 0 ? step : -step));
            loadbuffer();
            if (cancelled) {
                view.showoffset = before;
                *rest = 0;
                break;
            }
        }
        Draw();
    }

    void ChooseHex() { hexmode = true; }
    void ChooseAscii() { hexmode = false; }
    void ToggleAutoSave() { autosave = !autosave; }

    Hit HitTest(int32_t x, int32_t y) const
    {
        Hit hit;
        const Grid& g = view.grid;
        if (g.charwidth <= 0 || g.lineheight <= 0 || g.columns <= 0 || g.rows <= 0)
            return hit;
        int64_t column = x / g.charwidth, line = y / g.lineheight;
        // The address's extra cells come off before the byte cells are told
        // apart.
        column -= g.extra;
        if (column < 10 || column > 4 * int64_t(g.columns) + 9 || line < 2
            || line > int64_t(g.rows) + 1)
            return hit;
        int64_t characters = 3 * int64_t(g.columns) + 10;
        int64_t bytecolumn = column >= characters ? column - characters : (column - 10) / 3;
        int64_t datarow = line - 2;
        int64_t windowindex = view.showoffset + bytecolumn + int64_t(g.columns) * datarow;
        int64_t position = int64_t(view.offset) + windowindex;
        // No file position the view names lies in such a cell.
        if (position < 0 || position > kLastPosition)
            return hit;
        hit.inside = true;
        hit.column = int32_t(bytecolumn);
        hit.row = int32_t(datarow);
        hit.windowindex = windowindex;
        hit.position = position;
        return hit;
    }

    void MouseDown(int32_t x, int32_t y, int32_t buttons)
    {
        Hit hit = HitTest(x, y);
        if (!hit.inside) {
            view.downpos = view.downcol = view.downrow = -1;
            return;
        }
        view.downpos = hit.position;
        if (buttons & kPrimary) {
            view.anchor = hit.position;
            view.keptselstart = view.selstart;
            view.keptselend = view.selend;
            view.selecting = true;
            view.entering = false;
            view.markpos = hit.position;
            view.downcol = view.downrow = -1;
            view.dragging = true;
            view.dragpos = hit.position;
            drawn = false;
        } else {
            view.downcol = hit.column;
            view.downrow = hit.row;
        }
    }

    // The selection from the press to position while the button is held.
    void DragTo(int64_t position)
    {
        view.dragpos = position;
        if (position != view.anchor) {
            view.selstart = std::min(position, view.anchor);
            view.selend = std::max(position, view.anchor);
        } else {
            view.selstart = view.keptselstart;
            view.selend = view.keptselend;
        }
    }

    void MouseUp(int32_t x, int32_t y)
    {
        Hit hit = HitTest(x, y);
        if (view.dragging) {
            view.dragging = false;
            // Off the bytes the selection ends on the byte last under the
            // pointer.
            const int64_t end = hit.inside ? hit.position : view.dragpos;
            if (end >= 0 && end != view.anchor) {
                view.selstart = std::min(end, view.anchor);
                view.selend = std::max(end, view.anchor);
                view.selecting = false;
            } else {
                view.selstart = view.keptselstart;
                view.selend = view.keptselend;
            }
            if (!hit.inside) {
                Draw();
                return;
            }
        }
        if (!hit.inside)
            return;
        if (hit.column == view.downcol && hit.row == view.downrow) {
            if (hit.windowindex >= 0 && hit.windowindex < kWindowSize)
                StepColour(view.colors[size_t(hit.windowindex)]);
        } else if (view.selecting && view.downpos != -1 && hit.position != view.downpos
                   && view.anchor == view.downpos) {
            view.selstart = std::min(hit.position, view.downpos);
            view.selend = std::max(hit.position, view.downpos);
            view.selecting = false;
        }
        Draw();
    }

    // The pointer at a point of the view; left: it has left the view.
    // While a drag holds the pointer, leaving the window changes nothing.
    void MouseMoved(int32_t x, int32_t y, bool left)
    {
        if (left) {
            if (view.dragging)
                return;
            view.selecting = false;
            pointerinside = false;
            title = path;
            return;
        }
        pointerinside = true;
        pointerx = x;
        pointery = y;
        title = PointerTitle();
        if (!view.dragging)
            return;
        Hit hit = HitTest(x, y);
        if (!hit.inside)
            return;
        const int64_t before[2] = {view.selstart, view.selend};
        DragTo(hit.position);
        if (view.selstart != before[0] || view.selend != before[1])
            Draw();
    }

    std::string PointerTitle() const
    {
        Hit hit = HitTest(pointerx, pointery);
        return hit.inside ? Format("%s (Mouse At %lld [0x%llX])", path.c_str(),
                                   (long long)hit.position, (unsigned long long)hit.position)
                          : path;
    }

    // The Selection menu.
    void Copy() { view.intbuffer = loadbufferfrom(view.selstart, SelectionLength()); }
    void PasteInt()
    {
        Buffer source = view.intbuffer;
        paste(source);
    }
    void PasteSel()
    {
        Buffer source = loadbufferfrom(view.selstart, SelectionLength());
        paste(source);
    }
    void Unselect()
    {
        view.selstart = view.selend = -1;
        Draw();
    }

    // Edit > Undo and Redo (Ctrl+Z, Ctrl+Y).
    void Undo() { RestoreStep(true); }
    void Redo() { RestoreStep(false); }
    bool CanUndo() const { return view.history.CanUndo(); }
    bool CanRedo() const { return view.history.CanRedo(); }

    // "Set File Size": the write-back, the view parked; the dialog's text,
    // or false when no dialog opens.
    bool OpenSizeDialog(std::string* text)
    {
        savebuffer(autosave);
        if (view.changed)
            return false;
        oldshowoffset = view.showoffset;
        oldbufferoffset = view.offset;
        view.showoffset = -1;
        loadbuffer();
        *text = std::to_string(file.size());
        sizedialog = true;
        return true;
    }

    // Whether OK with this text applies it and closes the dialog: only a
    // whole, non-negative number of the 64-bit range is a size.
    static bool IsSize(const std::string& typed)
    {
        const TypedNumber n = ReadNumber(typed);
        return n.whole && n.inRange && n.value >= 0;
    }

    // OK with a size (applied), or Cancel and the close box (not).
    void CloseSizeDialog(bool ok, const std::string& typed)
    {
        bool cut = false;
        if (ok && IsSize(typed)) {
            const int64_t n = ReadNumber(typed).value;
            if (file.size() != n) {
                cut = n < int64_t(file.size());
                file.Resize(n);
                writes++;
            }
        }
        sizedialog = false;
        // The dialog's end: the view is read again where it was.
        view.showoffset = oldshowoffset;
        view.offset = oldbufferoffset;
        view.len = 0;
        loadbuffer();
        // The new size is no step: what lies past the file's end is
        // forgotten.
        view.history.Truncated(file.size());
        if (cut)
            ShowFileEnd();
        Draw();
    }

    // After a cut that left the page wholly past the end: the page goes back
    // by whole lines until the last byte is on its bottom line.
    void ShowFileEnd()
    {
        const int64_t size = view.filesize;
        const int64_t top = int64_t(view.offset) + view.showoffset;
        const int64_t columns = view.grid.columns, rows = view.grid.rows;
        if (size < 0 || top < size || columns <= 0 || rows <= 0)
            return;
        int64_t show = -int64_t(view.offset);
        if (size > 0) {
            const int64_t lines = (top - (size - 1) + columns - 1) / columns + (rows - 1);
            show = top - lines * columns - view.offset;
        }
        view.showoffset = ClampShow(view.offset, show);
        loadbuffer();
    }

    std::string OpenPosDialog()
    {
        pos = ClampPosition(int64_t(view.showoffset) + view.offset);
        posdialog = true;
        return std::to_string(pos);
    }

    void ClosePosDialog(bool ok, const std::string& typed)
    {
        if (ok) {
            pos = ReadNumber(typed).value;
        }
        posdialog = false;
        pos = ClampPosition(pos);
        const int64_t oldmark = view.markpos, oldshow = view.showoffset;
        view.markpos = pos;
        view.showoffset = pos - view.offset;
        loadbuffer();
        if (cancelled) {
            view.markpos = oldmark;
            view.showoffset = oldshow;
        }
        Draw();
    }

    // The save question as the view words it.
    std::string Question() const
    {
        int64_t end = int64_t(view.offset) + view.len;
        return Format("Content of this buffer changed...\nSave changes ?\n( \"%s\"\n   from "
                      "%lld[0x%llX] to %lld[0x%llX])",
                      path.c_str(), (long long)view.offset, (unsigned long long)view.offset,
                      (long long)end, (unsigned long long)end);
    }

    // The text of the header line.
    std::string Header() const
    {
        int64_t top = int64_t(view.offset) + view.showoffset;
        // A negative top shows as the two's complement of as many digits as
        // the address column has.
        const int32_t digits = 8 + view.grid.extra;
        const uint64_t mask = digits >= 16 ? ~uint64_t(0) : (uint64_t(1) << (4 * digits)) - 1;
        return Format("Current offset %lld [0x%llX]", (long long)top,
                      (unsigned long long)(top < 0 ? uint64_t(top) & mask : uint64_t(top)));
    }

    // The cursor's cell on the page, when it is on the page.
    bool CursorCell(int32_t* column, int32_t* row) const
    {
        const Grid& g = view.grid;
        if (g.columns <= 0)
            return false;
        int64_t rel = int64_t(view.markpos) - view.offset - view.showoffset;
        if (rel < 0 || rel >= int64_t(g.rows) * g.columns)
            return false;
        *row = int32_t(rel / g.columns);
        *column = int32_t(rel - int64_t(*row) * g.columns);
        return true;
    }

private:
    int64_t NavigationStep(uint8_t key) const
    {
        int64_t page = int64_t(view.grid.columns) * view.grid.rows;
        switch (key) {
            case kPageUp: return -page;
            case kPageDown: return page;
            case kLeft: return -1;
            case kRight: return 1;
            case kUp: return -int64_t(view.grid.columns);
            case kDown: return view.grid.columns;
        }
        return 0;
    }

    int64_t SelectionLength() const
    {
        return SaturatingAdd(view.selend - view.selstart, 1);
    }

    static void StepColour(std::array<uint8_t, 3>& colour)
    {
        for (uint8_t& component : colour) {
            if (component == 0) {
                component = 255;
                return;
            }
            component = 0;
        }
    }

    void Draw()
    {
        // The address column is as wide as the file's last position needs.
        view.grid = Grid::For(charwidth, lineheight, viewwidth, viewheight,
                              AddressDigits(view.filesize - 1) - 8);
        drawn = true;
        // The title follows a page that moved under a still pointer.
        if (pointerinside)
            title = PointerTitle();
    }

    bool containswhole(int64_t first, int64_t count) const
    {
        if (first < view.offset)
            return false;
        const uint64_t from = uint64_t(first - view.offset);
        return count <= 0 ? from <= uint64_t(view.len)
                          : from <= uint64_t(view.len) && uint64_t(count) <= uint64_t(view.len) - from;
    }

    void loadbuffer()
    {
        cancelled = false;
        int64_t page = int64_t(view.grid.columns) * view.grid.rows;
        if (view.showoffset >= 0 && int64_t(view.showoffset) + page <= view.len)
            return;
        if (view.atend && view.showoffset >= 0 && view.showoffset < view.len)
            return;
        reload();
    }

    void reload()
    {
        savebuffer(autosave);
        if (view.changed)
            return;  // the write-back failed: the edit stays in memory
        view.offset = ClampPosition(int64_t(view.offset) + view.showoffset);
        int64_t available = int64_t(file.size()) - view.offset;
        view.len = int32_t(available <= 0 ? 0 : available < kWindowSize ? available : kWindowSize);
        view.atend =
            view.len < kWindowSize || int64_t(view.offset) + view.len >= int64_t(file.size());
        view.filesize = file.size();
        file.Read(view.offset, view.len, view.data.data());
        for (auto& colour : view.colors)
            colour = {0, 0, 0};
        view.showoffset = 0;
    }

    void savebuffer(bool withoutasking)
    {
        cancelled = false;
        if (!view.changed)
            return;
        const Answer answer = withoutasking ? kYes : ask(Question());
        if (answer == kCancel) {
            cancelled = true;
            return;
        }
        if (answer == kNo) {
            view.history.Dropped(view.offset, int64_t(view.offset) + kWindowSize);
            view.marked.assign(kWindowSize, false);
            view.changed = false;
            return;
        }
        // The typed and pasted bytes, none past the file's end.
        for (int32_t i = 0; i < kWindowSize; i++) {
            const int64_t position = int64_t(view.offset) + i;
            if (view.marked[size_t(i)] && position < int64_t(file.size()))
                file.Write(position, view.data[size_t(i)]);
        }
        view.history.Written(view.offset, int64_t(view.offset) + kWindowSize);
        view.marked.assign(kWindowSize, false);
        writes++;
        view.changed = false;
    }

    Buffer loadbufferfrom(int64_t first, int64_t count) const
    {
        Buffer copy;
        copy.offset = first;
        if (count <= 0)
            return copy;
        if (containswhole(first, count)) {
            copy.bytes.assign(view.data.begin() + (int64_t(first) - view.offset),
                              view.data.begin() + (int64_t(first) - view.offset) + count);
            return copy;
        }
        // No byte of the file lies before position 0.
        if (first < 0)
            return copy;
        int64_t available = int64_t(file.size()) - first;
        int64_t n = available < count ? available : count;
        if (n > 0)
            copy.bytes = file.Read(first, n);
        return copy;
    }

    void paste(const Buffer& source)
    {
        int32_t count = int32_t(source.bytes.size());
        if (count > kWindowSize)
            return;
        auto fits = [&] {
            int64_t target = int64_t(view.markpos) - view.offset;
            if (target < 0)
                return false;
            return (view.atend && target <= view.len) || target + count <= kWindowSize;
        };
        if (!containswhole(view.markpos, count)) {
            const int64_t before = view.showoffset;
            view.showoffset = ClampShow(view.offset, view.markpos - view.offset);
            loadbuffer();
            if (!cancelled && !fits())
                reload();
            // "Cancel": nothing pasted, nothing drawn, the page back.
            if (cancelled) {
                view.showoffset = before;
                return;
            }
        }
        if (fits()) {
            // Only the part that falls on bytes of the file is stored.
            const int64_t target = int64_t(view.markpos) - view.offset;
            const int64_t stored = std::min<int64_t>(count, int64_t(view.len) - target);
            if (stored > 0) {
                view.history.Record(int64_t(view.offset) + target, view.data.data() + target,
                                    source.bytes.data(), stored);
                memcpy(view.data.data() + target, source.bytes.data(), size_t(stored));
                for (int64_t i = 0; i < stored; i++)
                    view.marked[size_t(target + i)] = true;
                view.changed = true;
            }
        }
        Draw();
    }

    void ShowMark()
    {
        int64_t oldoffset = view.offset, oldshow = view.showoffset;
        const Grid& g = view.grid;
        // Whole lines, as many as it takes; nothing when no line has bytes.
        if (g.columns > 0) {
            int64_t page = int64_t(g.columns) * g.rows;
            int64_t show = view.showoffset;
            int64_t top = int64_t(view.offset) + show;
            if (view.markpos < top) {
                int64_t lines = (top - view.markpos + g.columns - 1) / g.columns;
                show -= lines * g.columns;
            }
            top = int64_t(view.offset) + show;
            if (view.markpos >= top + page) {
                int64_t lines = (view.markpos - top - page) / g.columns + 1;
                show += lines * g.columns;
            }
            view.showoffset = ClampShow(view.offset, show);
        }
        loadbuffer();
        // "Cancel": the page back, nothing drawn; the caller puts the mark back.
        if (cancelled) {
            view.showoffset = oldshow;
            return;
        }
        if (view.offset != oldoffset || view.showoffset != oldshow)
            Draw();
        drawn = true;
    }

    void enterbyte(uint8_t value)
    {
        if (hexmode && !view.entering) {
            view.enteredbyte = value;
            view.entering = true;
            return;
        }
        if (hexmode)
            view.enteredbyte = uint8_t(view.enteredbyte * 16 + value);
        else {
            view.enteredbyte = value;
            view.entering = true;
        }
        dumpenteredbyte();
        view.entering = false;
    }

    void dumpenteredbyte()
    {
        if (!view.entering)
            return;
        // The byte belongs at file position markpos: bring the file window
        // there first when it does not hold that place.
        int64_t index = int64_t(view.markpos) - view.offset;
        if (index < 0 || index >= kWindowSize) {
            const int64_t before = view.showoffset;
            view.showoffset = ClampShow(view.offset, index);
            loadbuffer();
            if (cancelled)
                view.showoffset = before;
            index = int64_t(view.markpos) - view.offset;
        }
        // Outside the window, or where the file has no byte: not stored;
        // the second is told, once for the window.
        if (index < 0 || index >= kWindowSize || index >= view.len) {
            view.enteredbyte = 0;
            view.entering = false;
            Draw();
            if (index >= 0 && index < kWindowSize && !view.pastendtold) {
                view.pastendtold = true;
                const long long end =
                    view.filesize >= 0 ? (long long)view.filesize : (long long)view.offset + view.len;
                if (told)
                    told(Format("A byte typed past the end of \"%s\" is not stored: the file ends "
                                "at %lld [0x%llX]. It grows only through File > Set File Size.\n\n"
                                "This is told once for this window.",
                                path.c_str(), end, (unsigned long long)end));
            }
            return;
        }
        view.history.Record(int64_t(view.offset) + index, view.data.data() + index,
                            &view.enteredbyte, 1);
        view.data[size_t(index)] = view.enteredbyte;
        view.marked[size_t(index)] = true;
        view.changed = true;
        view.enteredbyte = 0;
        view.entering = false;
        const int64_t typedat = view.markpos;
        if (view.markpos < kLastPosition)
            view.markpos++;
        ShowMark();
        if (cancelled)
            view.markpos = typedat;
        Draw();
    }

    // Undo (or redo) of the next step: the page goes to it first when the
    // file window does not hold it (as Goto goes, to a place that leaves
    // room before it), then its bytes are put back, marked where they
    // differ from the file's. A byte of the file that is not what the step
    // left there is overwritten only after a question.
    void RestoreStep(bool undo)
    {
        const UndoStep* first = view.history.Next(undo);
        if (!first)
            return;
        const uint64_t serial = first->serial;
        const int64_t position = first->position;
        const int64_t count = int64_t(first->before.size());
        auto step = [&]() -> const UndoStep* {
            const UndoStep* now = view.history.Next(undo);
            return now && now->serial == serial ? now : nullptr;
        };
        auto inside = [&] {
            return position >= view.offset && position + count <= int64_t(view.offset) + view.len;
        };
        view.entering = false;
        if (inside()) {
            view.markpos = position;
            ShowMark();
        }
        if (step() && !inside()) {
            const int64_t anchor = std::max<int64_t>(
                0, std::max<int64_t>(position - kWindowSize / 2, position + count - kWindowSize));
            // The Goto path.
            view.markpos = anchor;
            view.showoffset = anchor - view.offset;
            loadbuffer();
            Draw();
            if (step() && !inside() && int64_t(view.offset) + view.showoffset == anchor)
                reload();
            if (step() && inside()) {
                view.markpos = position;
                ShowMark();
            }
        }
        const UndoStep* chosen = step();
        if (!chosen || !inside())
            return;
        const int64_t index = position - view.offset;
        const std::vector<uint8_t>& expected = undo ? chosen->after : chosen->before;
        const std::vector<uint8_t> restored = undo ? chosen->before : chosen->after;
        const int64_t available = file.size() - position;
        const int64_t got = available <= 0 ? 0 : std::min(available, count);
        const std::vector<uint8_t> ondisk = file.Read(position, got);
        int64_t firstother = -1, lastother = -1;
        for (int64_t i = 0; i < count; i++) {
            if (view.marked[size_t(index + i)])
                continue;
            if (i >= got || ondisk[size_t(i)] != expected[size_t(i)]) {
                if (firstother < 0)
                    firstother = i;
                lastother = i;
            }
        }
        if (firstother >= 0) {
            const long long from = position + firstother, to = position + lastother;
            const std::string range =
                from == to ? "" : Format(" to %lld [0x%llX]", to, (unsigned long long)to);
            const std::string question = Format(
                "\"%s\" has been changed by another program at %lld [0x%llX]%s since this edit "
                "was made.\n\n%s puts back the bytes %s, over the other program's.",
                path.c_str(), from, (unsigned long long)from, range.c_str(),
                undo ? "Undo" : "Redo", undo ? "from before the edit" : "of the edit");
            if (!ask(question) || !step() || !inside())
                return;
        }
        std::copy(restored.begin(), restored.end(), view.data.begin() + index);
        for (int64_t i = 0; i < count; i++)
            view.marked[size_t(index + i)] = !(i < got && ondisk[size_t(i)] == restored[size_t(i)]);
        view.changed = std::find(view.marked.begin(), view.marked.end(), true) != view.marked.end();
        view.history.Moved(undo);
        view.markpos = position;
        Draw();
    }
};

}  // namespace model
