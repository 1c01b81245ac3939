// SPDX-License-Identifier: MIT
// The view's state, its construction, and the file window: reloading it
// where the page is and writing changed bytes back.
#include "BHexView.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FileAccess.h"
#include "HexLayout.h"
#include "PositionMath.h"
#include "RecoveryFile.h"
#include "TextFormat.h"

#include "Alert.h"
#include "AppDefs.h"
#include "Font.h"
#include "InterfaceDefs.h"
#include "Looper.h"
#include "MenuItem.h"
#include "Message.h"

BHexView::BHexView(BRect frame, char* path, BMenuItem* autosaveitem, BMenuItem* hexitem)
    : BView(frame, "NibbletView", B_FOLLOW_ALL_SIDES,
            B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE),
      BBuffer(),
      showoffset(0),
      // The first cursor drawing comes before the first Draw; it uses the
      // font's cell so that its box lands where Draw will put it.
      charwidth(HexLayout::CharWidthOf(*be_fixed_font)),
      lineheight(HexLayout::LineHeightOf(*be_fixed_font)),
      intbuffer(nullptr),
      autosaveitem(autosaveitem),
      hexitem(hexitem),
      columns(1),
      rows(1),
      downcol(-1),
      downrow(-1),
      downpos(-1),
      markpos(0),
      selstart(-1),
      selend(-1),
      enteredbyte(0),
      entering(false),
      selecting(false),
      alert(nullptr),
      hxpos(0),
      axpos(-10),
      ypos(0),
      oldidx(0),
      addressextra(0),
      atend(false),
      filesize(-1),
      readonly(false),
      readonlyerror(0),
      readonlytold(false),
      unreadabletold(false),
      boxshown(false),
      wheellines(0),
      wheelpages(0)
{
    memset(marked, 0, sizeof(marked));
    // Colour marks are all black until the first reload sets them so too.
    memset(colors, 0, sizeof(colors));
    data = static_cast<uint8*>(malloc(kFileWindowSize));
    // The whole path, however long: a cut path could name another file.
    setfilename(path);
    intbuffer = new BBuffer();
    SetFont(be_fixed_font, B_FONT_ALL);
    SetViewColor(make_color(231, 231, 231, 255));
    MakeFocus(true);
}

BHexView::~BHexView()
{
    // Nothing is written back here: the window does that when it closes.
    delete intbuffer;
}

namespace {

// Posted to the view itself: a reload may run before the window's thread
// does (the first one, when the view is attached), and the box is shown
// from that thread.
constexpr uint32 kTellUnreadable = FourCC('N', 'I', 'U', 'R');

}  // namespace

void BHexView::MessageReceived(BMessage* message)
{
    uint32 what = message->what;
    if (what == kTellUnreadable) {
        int32 error = 0;
        message->FindInt32("error", &error);
        tell("Not read", textformat::Format("\"%s\" could not be read:\n%s", filename,
                                            fileaccess::Reason(error).c_str()));
        return;
    }
    // The wheel and a drag's autoscroll send streams of messages; they are
    // not logged.
    if (what == kDragScrollTick) {
        dragscroll();
        return;
    }
    if (what == B_MOUSE_WHEEL_CHANGED) {
        wheel(message);
        return;
    }
    printf("MSG an View: %c%c%c%c\n", int((what >> 24) & 0xFF), int((what >> 16) & 0xFF),
           int((what >> 8) & 0xFF), int(what & 0xFF));
    fflush(stdout);
    BView::MessageReceived(message);
}

void BHexView::loadbuffer()
{
    cancelled = false;
    int64 page = int64(columns) * rows;
    if (showoffset >= 0 && showoffset + page <= len)
        return;
    // The loaded bytes reach the file's end and the page starts inside
    // them: the file window holds every byte the page can show.
    if (atend && showoffset >= 0 && showoffset < len)
        return;
    reloadbuffer();
}

void BHexView::reloadbuffer()
{
    savebuffer(autosaveitem != nullptr && autosaveitem->IsMarked());
    // A write-back that failed leaves the edits only in memory: reloading
    // now would lose them, so the file window stays as it is.
    if (changed)
        return;

    int writeerror = 0;
    const fileaccess::FileDescriptor file = fileaccess::OpenForView(filename, &writeerror);
    if (!file) {
        const int error = errno;
        printf("buffernicht gelesen(%s,%d)\n", filename, file.Get());
        fflush(stdout);
        if (!unreadabletold && Looper() != nullptr) {
            unreadabletold = true;
            BMessage tellmessage(kTellUnreadable);
            tellmessage.AddInt32("error", error);
            Looper()->PostMessage(&tellmessage, this);
        }
        return;
    }
    unreadabletold = false;
    readonly = writeerror != 0;
    readonlyerror = writeerror;
    if (!readonly)
        readonlytold = false;
    offset = ClampToPosition(offset + showoffset);
    len = data != nullptr ? fileaccess::ReadAt(file.Get(), offset, data, kFileWindowSize) : 0;
    // A full window may end exactly where the file ends. The size also sets
    // how many digits the address column needs.
    struct stat info;
    const bool stated = fstat(file.Get(), &info) == 0;
    if (stated)
        rememberidentity(info);
    const bool sized = stated && S_ISREG(info.st_mode);
    filesize = sized ? off_t(info.st_size) : -1;
    atend = len < kFileWindowSize || (sized && offset + len >= filesize);
    memset(colors, 0, sizeof(colors));
    showoffset = 0;
}

void BHexView::savebuffer(bool autosave)
{
    cancelled = false;
    if (!changed)
        return;

    if (!autosave) {
        int32 answer = asksave();
        // A negative answer: the question could not be asked, as the display
        // has gone. The changed bytes go to a recovery file, and the file
        // stays as it is; when not even that works they stay changed.
        if (answer < 0) {
            keepchanges();
            return;
        }
        // 0 is "Cancel": nothing is written or dropped, and the caller goes
        // back to where it was.
        if (answer == 0) {
            cancelled = true;
            return;
        }
        // 2 is "Yes", 1 is "No".
        if (answer != 2) {
            dropchanges();
            return;
        }
    }
    writechanges();
}

int32 BHexView::asksave()
{
    int64 end = offset + len;
    std::string question = textformat::Format(
        "Content of this buffer changed...\nSave changes ?\n( \"%s\"\n   from %lld[0x%llX] to "
        "%lld[0x%llX])",
        filename, (long long)offset, (unsigned long long)offset, (long long)end,
        (unsigned long long)end);
    // Escape and the box's close box mean "Cancel", the first button;
    // Return means "Yes", the last. N and Y answer "No" and "Yes".
    alert = new BAlert("", question.c_str(), "Cancel", "No", "Yes", B_WIDTH_AS_USUAL,
                       B_INFO_ALERT);
    alert->SetShortcut(1, 'n');
    alert->SetShortcut(2, 'y');
    int32 answer = alert->Go();
    // Go has disposed of the box.
    alert = nullptr;
    return answer;
}

void BHexView::markchanged(int32 index, int32 count)
{
    const int64 first = std::clamp<int64>(index, 0, kFileWindowSize);
    const int64 last = std::clamp<int64>(int64(index) + count, 0, kFileWindowSize);
    for (int64 i = first; i < last; i++)
        marked[i / 64] |= uint64(1) << (i % 64);
    if (first < last)
        changed = true;
}

bool BHexView::ismarked(int32 index) const
{
    return (marked[index / 64] >> (index % 64)) & 1;
}

void BHexView::keepchanges(std::string* where)
{
    // One recovery file holds the span from the first to the last changed
    // byte; its name carries the span's file position.
    int32 first = 0;
    while (first < kFileWindowSize && !ismarked(first))
        first++;
    if (first >= kFileWindowSize || first >= len) {
        dropchanges();
        return;
    }
    int32 last = std::min(len, kFileWindowSize) - 1;
    while (last > first && !ismarked(last))
        last--;
    if (keeprecovery(filename, int64(offset) + first, data + first, last - first + 1, where))
        dropchanges();
}

void BHexView::dropchanges()
{
    history.Dropped(offset, offset + kFileWindowSize);
    memset(marked, 0, sizeof(marked));
    changed = false;
}

void BHexView::writechanges()
{
    fileaccess::FileDescriptor file = fileaccess::Open(filename, O_RDWR);
    if (!file) {
        const int error = errno;
        printf("buffer nicht geschrieben\n");
        fflush(stdout);
        tell("Not written",
             textformat::Format("The changes to \"%s\" were not written:\n%s\n\n"
                                "They are kept in the window.",
                                filename, fileaccess::Reason(error).c_str()));
        return;
    }
    // Another program may have cut the file since it was read. Only typed
    // bytes are written, and none past the file's end: that would grow the
    // file with bytes the user never typed.
    int64 fileend = INT64_MAX;
    struct stat info;
    const bool stated = fstat(file.Get(), &info) == 0;
    if (stated && S_ISREG(info.st_mode))
        fileend = int64(info.st_size);
    // Another file at the path: the bytes were typed into the one read.
    bool adopt = false;
    if (stated && isanotherfile(info)) {
        switch (askreplaced()) {
            case kReplacedCancel:
                cancelled = true;
                return;
            case kReplacedKeep: {
                file.Close();
                std::string where;
                keepchanges(&where);
                if (changed)
                    tell("Not kept", textformat::Format(
                                         "The changes to \"%s\" could not be kept in a recovery "
                                         "file. They are kept in the window.",
                                         filename));
                else
                    tell("Kept", textformat::Format("Your changes to \"%s\" are kept in\n%s",
                                                    filename, where.c_str()));
                return;
            }
            case kReplacedWrite:
                // The user's word: once written, the new file is the view's.
                adopt = true;
                break;
        }
    }

    int error = 0;
    int64 lostfirst = -1, lost = 0;
    int32 index = 0;
    while (index < kFileWindowSize && error == 0) {
        if (!ismarked(index)) {
            index++;
            continue;
        }
        int32 runend = index;
        while (runend < kFileWindowSize && ismarked(runend))
            runend++;
        int64 first = int64(offset) + index;
        int64 end = int64(offset) + runend;
        int64 writable = std::min(end, fileend) - first;
        if (writable > 0
            && !fileaccess::WriteAt(file.Get(), first, data + index, int32(writable))) {
            // The run stays marked, and every run after it.
            error = errno != 0 ? errno : EIO;
            break;
        }
        if (writable < runend - index) {
            int64 from = std::max(first, fileend);
            if (lostfirst < 0)
                lostfirst = from;
            lost += end - from;
        }
        for (int32 i = index; i < runend; i++)
            marked[i / 64] &= ~(uint64(1) << (i % 64));
        index = runend;
    }
    file.Close();

    if (lost > 0)
        tell("Not written",
             textformat::Format("Changed bytes of \"%s\" from %lld [0x%llX] on (%lld in all) "
                                "were not written: the file now ends at %lld [0x%llX], and it "
                                "is not made longer.",
                                filename, (long long)lostfirst, (unsigned long long)lostfirst,
                                (long long)lost, (long long)fileend,
                                (unsigned long long)fileend));
    if (error == 0 && adopt)
        rememberidentity(info);
    if (error != 0) {
        // The edits stay marked as changed, so they are asked for again
        // rather than dropped by the next reload.
        printf("buffer nicht geschrieben\n");
        fflush(stdout);
        tell("Not written",
             textformat::Format("The changes to \"%s\" were not written:\n%s\n\n"
                                "They are kept in the window.",
                                filename, fileaccess::Reason(error).c_str()));
        return;
    }
    history.Written(offset, offset + kFileWindowSize);
    changed = false;
}

void BHexView::tell(const char* title, const std::string& text)
{
    // Nobody may be asked while the session ends: the text goes where the
    // rest of that end is told.
    if (unattended) {
        std::string line = text;
        std::replace(line.begin(), line.end(), '\n', ' ');
        fprintf(stderr, "Nibblet: %s: %s\n", title, line.c_str());
        return;
    }
    BAlert* box = new BAlert(title, text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
                             B_WARNING_ALERT);
    // Go disposes of the box; its answer says nothing more.
    box->Go();
}

bool BHexView::maystore()
{
    if (!readonly)
        return true;
    if (!readonlytold) {
        readonlytold = true;
        tell("Read only",
             textformat::Format("\"%s\" can only be read:\n%s\n\nTyped and pasted bytes are "
                                "not stored.",
                                filename, fileaccess::Reason(readonlyerror).c_str()));
    }
    return false;
}

void BHexView::tellpastend()
{
    if (pastendtold)
        return;
    pastendtold = true;
    const long long end = filesize >= 0 ? (long long)filesize : (long long)(offset + len);
    tell("Not stored",
         textformat::Format("A byte typed past the end of \"%s\" is not stored: the file ends "
                            "at %lld [0x%llX]. It grows only through File > Set File Size.\n\n"
                            "This is told once for this window.",
                            filename, end, (unsigned long long)end));
}

void BHexView::wheel(BMessage* message)
{
    float notches = 0;
    float pixels = 0;
    bool bypixels = message->FindFloat("be:wheel_pixels_y", &pixels) == B_OK;
    if (message->FindFloat("be:wheel_delta_y", &notches) != B_OK && !bypixels)
        return;
    if (!std::isfinite(notches) || !std::isfinite(pixels))
        return;
    int64 step;
    float* rest;
    float amount;
    if (modifiers() & B_SHIFT_KEY) {
        // A page a notch, as Shift+Page Down.
        step = int64(columns) * rows;
        rest = &wheelpages;
        amount = notches;
    } else {
        // Three lines a notch, as many Shift+Down; a touchpad's pixels give
        // a line for each line height.
        step = columns;
        rest = &wheellines;
        amount = bypixels && lineheight > 0 ? pixels / float(lineheight) : notches * 3;
    }
    // A burst of wheel movement is held to a bound, so that one message
    // never runs for long.
    *rest = std::clamp(*rest + amount, -4096.0f, 4096.0f);
    int32 count = int32(std::trunc(*rest));
    *rest -= float(count);
    if (count == 0 || step <= 0)
        return;
    const off_t before = showoffset;
    for (int32 i = 0; i < std::abs(count); i++) {
        showoffset = ClampShowOffset(offset, SaturatingAdd(showoffset, count > 0 ? step : -step));
        loadbuffer();
        // "Cancel" at the save question: the page stays where this turn of
        // the wheel found it, and the rest of the movement is dropped. The
        // steps before stayed inside the file window, which has not moved.
        if (savecancelled()) {
            showoffset = before;
            *rest = 0;
            break;
        }
    }
    repaint();
}

void BHexView::repaint()
{
    Draw(Bounds());
}
