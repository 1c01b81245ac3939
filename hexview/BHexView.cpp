// The view's state, its construction, and the file window: reloading it
// where the page is and writing changed bytes back.
#include "BHexView.h"

#include <fcntl.h>
#include <unistd.h>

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
#include "Font.h"
#include "InterfaceDefs.h"
#include "MenuItem.h"
#include "Message.h"

BHexView::BHexView(BRect frame, char* path, BMenuItem* autosaveitem, BMenuItem* hexitem)
    : BView(frame, "NibbletView", B_FOLLOW_ALL_SIDES,
            B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE),
      BBuffer(),
      showoffset(0),
      fd(-1),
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
      oldidx(0)
{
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

void BHexView::MessageReceived(BMessage* message)
{
    uint32 what = message->what;
    printf("MSG an View: %c%c%c%c\n", int((what >> 24) & 0xFF), int((what >> 16) & 0xFF),
           int((what >> 8) & 0xFF), int(what & 0xFF));
    fflush(stdout);
    BView::MessageReceived(message);
}

void BHexView::loadbuffer()
{
    int64 page = int64(columns) * rows;
    if (showoffset >= 0 && int64(showoffset) + page <= len)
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

    fd = open(filename, O_RDWR);
    if (fd <= 0) {
        printf("buffernicht gelesen(%s,%d)\n", filename, int(fd));
        fflush(stdout);
        if (fd == 0)
            close(fd);
        fd = -1;
        return;
    }
    offset = ClampToPosition(int64(offset) + showoffset);
    len = data != nullptr ? fileaccess::ReadAt(fd, offset, data, kFileWindowSize) : 0;
    close(fd);
    fd = -1;
    memset(colors, 0, sizeof(colors));
    showoffset = 0;
}

void BHexView::savebuffer(bool autosave)
{
    if (!changed)
        return;

    if (!autosave) {
        int64 end = int64(offset) + len;
        std::string question = textformat::Format(
            "Content of this buffer changed...\nSave changes ?\n( \"%s\"\n   from %ld[0x%lX] to "
            "%ld[0x%lX])",
            filename, long(offset), (unsigned long)(uint32)offset, long(end),
            (unsigned long)end);
        alert = new BAlert("", question.c_str(), "No", "Yes", nullptr, B_WIDTH_AS_USUAL,
                           B_INFO_ALERT);
        int32 answer = alert->Go();
        // Go has disposed of the box.
        alert = nullptr;
        // A negative answer: the question could not be asked, as the display
        // has gone. The bytes go to a recovery file, and the file stays as it
        // is; when not even that works they stay changed.
        if (answer < 0) {
            if (keeprecovery(filename, offset, data, len, nullptr))
                changed = false;
            return;
        }
        if (answer != 1) {
            changed = false;
            return;
        }
    }

    int file = open(filename, O_RDWR);
    if (file <= 0) {
        if (file == 0)
            close(file);
        printf("buffer nicht geschrieben\n");
        fflush(stdout);
        return;
    }
    bool written = fileaccess::WriteAt(file, offset, data, len);
    close(file);
    if (!written) {
        // The edit stays marked as changed, so it is asked for again rather
        // than dropped by the next reload.
        printf("buffer nicht geschrieben\n");
        fflush(stdout);
        return;
    }
    changed = false;
}

void BHexView::repaint()
{
    Draw(Bounds());
}
