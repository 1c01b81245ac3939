// SPDX-License-Identifier: MIT
// The editing core of an editor window: a view that shows a file as a hex
// dump through a file window of at most 16384 bytes, with the cursor (the
// mark), typed byte entry, mouse selection, colour marks, and copy and paste
// through an internal buffer. Every operation runs on the window's thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BBuffer.h"
#include "Rect.h"
#include "SupportDefs.h"
#include "UndoHistory.h"
#include "View.h"

class BAlert;
struct stat;
class BHexView;
class BMenuItem;
class BMessage;
class BMessageRunner;

// Whoever shows something of a hex view's state (the values panel, the
// overview bar) hears after each of its drawings, on the window's thread, so
// that it follows the mark, the selection, the page and typed bytes in the
// same frame.
// The view's own tick while a drag scrolls the page.
constexpr uint32 kDragScrollTick = FourCC('N', 'I', 'D', 'S');

class HexViewWatcher {
public:
    virtual ~HexViewWatcher() = default;
    virtual void HexViewChanged(BHexView* view) = 0;
};

class BHexView : public BView, public BBuffer {
public:
    // The file is not opened here; the first load comes with
    // AttachedToWindow.
    BHexView(BRect frame, char* path, BMenuItem* autosaveitem, BMenuItem* hexitem);
    ~BHexView() override;

    // Platform hooks.
    void MessageReceived(BMessage* message) override;
    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

    // File window: reload when the page leaves the loaded bytes, and write
    // a changed file window back (after the save question unless autosave).
    void loadbuffer();
    void savebuffer(bool autosave);
    // Whether the last savebuffer (or the one inside the last loadbuffer)
    // ended with the user's "Cancel": the changes are kept in memory and
    // whatever asked is to be undone by its caller (the window stays open,
    // the page and the mark go back). False after any other answer, after
    // AutoSave and when nothing was asked.
    bool savecancelled() const { return cancelled; }
    // Marks count window indexes from index on as typed or pasted: only
    // such bytes are written back.
    void markchanged(int32 index, int32 count);
    // The file's size as the last reload found it; -1 when unknown.
    off_t FileSize() const { return filesize; }
    // Whether the size dialog may open on the file at the view's path: when
    // another file has been put there since the view read it, the user is
    // asked first. False when the user cancels.
    bool MaySizeFile();
    // When the page lies wholly past the file's end (the file was cut under
    // it), moves it back so that the last byte is on its bottom line.
    void ShowFileEnd();

    // For commands beyond the menus of the view's own (find, undo, the
    // values panel, the overview bar): they reach the view through these.
    // Moves the mark to position and the page to start there, the way Goto
    // does (leaving a changed file window asks or AutoSaves first), then
    // repaints.
    void GotoPosition(off_t position);
    // Selects first .. last (inclusive; -1, -1 for none) and repaints.
    void SetSelection(off_t first, off_t last);
    // Copies up to count bytes from file position first as the user sees
    // them: the file window's bytes (unsaved changes included) where it holds
    // them, the file's elsewhere. Gives how many bytes there were.
    int32 ReadShown(off_t first, uint8* buffer, int32 count) const;
    // Changed bytes of the file window not yet written back.
    int64 UnwrittenCount() const;
    // The end of the desktop session (HexSessionEnd.cpp). The user may be
    // asked: writes at once with AutoSave, else asks the save question, and
    // gives B_SESSION_CANCEL, B_SESSION_DISCARD (nothing is dropped yet) or
    // B_SESSION_SAVED (SessionEnd.h); -1 when there was nothing to ask.
    int32 AskBeforeSessionEnd();
    // Every window answered and the session ends: after a "No" the changes
    // go and the view shows the file's bytes, unless they changed since.
    void DiscardForSessionEnd();
    // Nobody may be asked: writes the changes with AutoSave, keeps them in a
    // recovery file otherwise (or when they could not be written), and says
    // so on standard error. final: they leave the view then; otherwise they
    // stay in it too, and the same changes are not kept twice.
    void SettleUnattended(bool final);
    // Watchers are not owned; one must be removed before it goes.
    void AddWatcher(HexViewWatcher* watcher);
    void RemoveWatcher(HexViewWatcher* watcher);

    // Undo and redo of typed and pasted bytes (HexUndo.cpp). Outside the
    // file window the page goes to the step first, as Goto goes; the mark is
    // then on the restored bytes.
    bool CanUndo() const { return history.CanUndo(); }
    bool CanRedo() const { return history.CanRedo(); }
    void Undo();
    void Redo();
    // The file's size has been set: steps at or past the file's end are
    // forgotten. The caller repaints.
    void FileSizeChanged();
    // Overwrites the bytes from the mark on as the internal paste does.
    void PasteBytes(const uint8* bytes, int32 count);
    const UndoHistory& History() const { return history; }

    // Drawing.
    void DrawMark();
    void DrawCharHex(char c, BPoint where);

    // Keyboard and byte entry.
    void ShowMark();
    void enterbyte(unsigned char value);
    void dumpenteredbyte();

    // Selection menu commands.
    void CopySel();
    void PasteInt();
    void PasteSelToMark();

    // The state, in this order. Other parts of the program read and write
    // these fields by name, on the window's thread.
    uint8 colors[kFileWindowSize][3];  // text colour (red, green, blue) per window index
    off_t showoffset;     // window index of the byte at the top left
    int32 charwidth;      // cell width in pixels, from the last layout
    int32 lineheight;     // cell height in pixels, from the last layout
    BBuffer* intbuffer;   // the internal buffer of copy and paste, owned
    BMenuItem* autosaveitem;  // "AutoSave"; its mark decides savebuffer's question
    BMenuItem* hexitem;       // "Enter Hexadecimals"; its mark selects hex entry
    int32 columns;        // bytes per displayed row, from the last layout
    int32 rows;           // displayed data rows, from the last layout
    int32 downcol;        // cell of the last non-primary press on the grid, else -1
    int32 downrow;
    off_t downpos;        // file position of the last press on the grid, else -1
    off_t markpos;        // file position of the cursor byte, never negative
    off_t selstart;       // first selected file position, -1 when none
    off_t selend;         // last selected file position (inclusive), -1 when none
    uint8 enteredbyte;    // the byte being composed by typing
    bool entering;        // a value is pending in enteredbyte
    bool selecting;       // a primary press is in progress
    BAlert* alert;        // the save question while it is shown
    int32 hxpos;          // last cursor box: x of the hexadecimal pair
    int32 axpos;          // last cursor box: x of the character cell
    int32 ypos;           // last cursor box: y of the top of its line
    int32 oldidx;         // last cursor box: display index of its byte
    // Address cells beyond eight, from the last layout: a file whose last
    // position needs more hexadecimal digits widens the address column.
    int32 addressextra;

private:
    // Writes the marked bytes at their places in the file as it is now;
    // tells the user what could not be written.
    void writechanges();
    // Forgets the marks; the bytes in memory stay until the next reload.
    void dropchanges();
    // Keeps the changed bytes in a recovery file when the question cannot
    // be asked; forgets the marks once they are kept.
    // *where (when given) gets the recovery file's path.
    void keepchanges(std::string* where = nullptr);
    // The file the last reload read, by device and inode.
    void rememberidentity(const struct stat& info);
    bool isanotherfile(const struct stat& info) const;
    int32 countchanged() const;
    enum ReplacedAnswer { kReplacedCancel, kReplacedWrite, kReplacedKeep };
    // Asks what becomes of the changed bytes now that another file is at
    // the path.
    ReplacedAnswer askreplaced();
    bool ismarked(int32 index) const;
    // A message box with the title and one button, on the window's thread.
    void tell(const char* title, const std::string& text);
    // Whether a typed or pasted byte may be stored; tells the user once
    // when the file can only be read.
    bool maystore();
    // Tells once per window that a byte typed past the file's end is not
    // stored.
    void tellpastend();
    bool pastendtold = false;
    // The wheel: the page scrolls as Shift+Up and Shift+Down scroll it.
    void wheel(BMessage* message);
    // Steps 2 to 7 of loadbuffer, without its skip test: write back, then
    // read the file window at offset + showoffset.
    void reloadbuffer();
    // Moves the page to the mark when the mark lies outside the file window;
    // true when the mark's window index is then inside 0 .. 16383.
    bool bringmarkintowindow();
    void paste(const BBuffer* source);
    // Keeps count bytes about to replace those at window index index as a
    // step of the history.
    void recordedit(int64 index, const uint8* bytes, int32 count);
    // Undoes (or redoes) the next step of the history.
    void restorestep(bool undo);
    void repaint();
    void tellwatchers();

    std::vector<HexViewWatcher*> watchers;
    UndoHistory history;

    // A selection dragged with the primary button (HexMouse.cpp): it shows
    // while the button is held, scrolls the page when the pointer is past
    // the grid's top or bottom, and ends where the pointer last was over a
    // byte.
    void dragto(off_t position);
    void dragscroll();
    void stopdragscroll();
    // The title names the byte under the pointer, also when the page has
    // moved under a still pointer.
    void showpointer();
    void followpointer();
    bool dragging = false;
    off_t anchor = -1;         // where the selection being made starts
    off_t selanchor = -1;      // where the selection shown was started from
    off_t dragpos = -1;        // the last byte the pointer was over while held
    off_t keptselstart = -1;   // the selection before the press, kept while
    off_t keptselend = -1;     // the pointer is back on the pressed byte
    int32 scrolldirection = 0; // -1 up, 1 down, 0 none
    int32 scrolldistance = 0;  // pixels past the grid's edge
    int32 refuseddirection = 0;  // the page would not move that way
    std::shared_ptr<BMessageRunner> scrolltimer;
    BPoint pointer;
    bool pointerinside = false;
    std::string shownpointertitle;

    // The last save question was answered "Cancel".
    bool cancelled = false;
    // Shows the save question for the file window; gives the button's index
    // (0 Cancel, 1 No, 2 Yes), or -1 when it could not be asked.
    int32 asksave();
    // While the session ends without the user: what would be a box is a
    // line on standard error, and nothing is asked.
    bool unattended = false;
    // What the session's end remembers of the changes (HexSessionEnd.cpp).
    struct SessionState;
    std::shared_ptr<SessionState> session;
    bool identityknown = false;
    uint64 identitydev = 0;
    uint64 identityino = 0;

    // One bit per window index typed or pasted since the last write-back.
    uint64 marked[kFileWindowSize / 64];
    // The loaded bytes reach the file's end: the last reload read fewer
    // than 16384 bytes, or as many as the file had left.
    bool atend;
    off_t filesize;
    // The file could be opened only for reading; the system's reason.
    bool readonly;
    int readonlyerror;
    bool readonlytold;
    // A reload could not open the file; the user has been told so, once
    // until a reload succeeds again.
    bool unreadabletold;
    // The cursor boxes are on screen where hxpos, axpos and ypos say; a full
    // repaint leaves none to erase.
    bool boxshown;
    // Wheel movement not yet a whole line or page.
    float wheellines;
    float wheelpages;
};
