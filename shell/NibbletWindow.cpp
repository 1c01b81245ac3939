// SPDX-License-Identifier: MIT
#include "NibbletWindow.h"

#include <cstdio>
#include <string>

#include "Alert.h"
#include "AppDefs.h"
#include "Application.h"
#include "BHexView.h"
#include "DialogCodes.h"
#include "DroppedFiles.h"
#include "FileRefs.h"
#include "FindState.h"
#include "FilePosWindow.h"
#include "HandOver.h"
#include "FileSizeWindow.h"
#include "Homepage.h"
#include "LaunchCommands.h"
#include "Menu.h"
#include "MenuBar.h"
#include "MenuItem.h"
#include "Message.h"
#include "MessageCodes.h"
#include "NibbletApplication.h"
#include "PositionMath.h"
#include "ProgramPath.h"
#include "QZsystem.h"
#include "SessionEnd.h"
#include "WindowFrames.h"

std::atomic<int32> windows{0};

NibbletWindow::NibbletWindow(BRect frame, const char* filePath)
    : BWindow(frame, filePath ? filePath : "", B_TITLED_WINDOW, B_NOT_ZOOMABLE,
              B_CURRENT_WORKSPACE),
      hexview(nullptr), oldshowoffset(0), oldbufferoffset(0), pos(0),
      findstate(std::make_unique<FindState>())
{
    windows.fetch_add(1);

    BMenuItem* autosaveitem = nullptr;
    BMenuItem* hexitem = nullptr;
    BMenuBar* bar = BuildMenuBar(&autosaveitem, &hexitem);
    AddChild(bar);
    menubar = bar;

    // The view covers the whole window below the bar (its top edge lies on
    // the bar's bottom coordinate), but for the overview bar at the right
    // while that is shown.
    BRect viewframe = Bounds();
    viewframe.top = bar->Bounds().bottom;
    std::string copy = filePath ? filePath : "";
    hexview = new BHexView(viewframe, copy.data(), autosaveitem, hexitem);
    AddChild(hexview);
    hexview->MakeFocus(true);
    WatchUndo();
    SetOverviewShown(overviewitem->IsMarked());
}

NibbletWindow::~NibbletWindow() = default;

BMenuBar* NibbletWindow::BuildMenuBar(BMenuItem** autosaveitem, BMenuItem** hexitem)
{
    BMenuBar* menubar = new BMenuBar(BRect(0, 0, 0, 0), "MenuBar",
                                     B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, true);

    BMenu* file = new BMenu("File", B_ITEMS_IN_COLUMN);
    BMenuItem* open = new BMenuItem("Open", new BMessage(kMsgOpen), 'O', 0);
    file->AddItem(open);
    // The open panel belongs to the application.
    open->SetTarget(be_app, nullptr);
    file->AddSeparatorItem();
    file->AddItem(new BMenuItem("Set File Size", new BMessage(kMsgFileSize), 'S', 0));
    file->AddItem(new BMenuItem("Goto File Pos", new BMessage(kMsgFilePos), 'G', 0));
    file->AddSeparatorItem();
    // No key may turn on writing without questions unseen: AutoSave has no
    // shortcut, and Ctrl+A selects "Enter ASCII-Characters".
    *autosaveitem = new BMenuItem("AutoSave", new BMessage(kMsgAutoSave), 0, 0);
    file->AddItem(*autosaveitem);
    file->AddSeparatorItem();
    file->AddItem(new BMenuItem("Quit", new BMessage(kMsgQuit), 'X', 0));
    menubar->AddItem(file);

    menubar->AddItem(BuildEditMenu());

    BMenu* selection = new BMenu("Selection", B_ITEMS_IN_COLUMN);
    selection->AddItem(
        new BMenuItem("Copy Selection to internal Buffer", new BMessage(kMsgCopySel), 'C', 0));
    selection->AddSeparatorItem();
    selection->AddItem(new BMenuItem("Paste Selection to Mark", new BMessage(kMsgPasteSel), 'M', 0));
    selection->AddItem(
        new BMenuItem("Paste internal Buffer to Mark", new BMessage(kMsgPasteInt), 'V', 0));
    selection->AddItem(new BMenuItem("Paste Desktop Clipboard to Mark",
                                     new BMessage(kMsgPasteClipboard), 'V', B_SHIFT_KEY));
    selection->AddSeparatorItem();
    selection->AddItem(new BMenuItem("Unselect", new BMessage(kMsgUnselect), 'U', 0));
    menubar->AddItem(selection);

    // The entry mode items send nothing: choosing one only moves the mark.
    BMenu* databytes = new BMenu("Data Bytes", B_ITEMS_IN_COLUMN);
    databytes->SetRadioMode(true);
    databytes->AddItem(new BMenuItem("Enter ASCII-Characters", nullptr, 'A', 0));
    *hexitem = new BMenuItem("Enter Hexadecimals", nullptr, 'H', 0);
    databytes->AddItem(*hexitem);
    (*hexitem)->SetMarked(true);
    // Toggles beside the radio choices, which the radio mark leaves alone.
    databytes->AddSeparatorItem();
    valuesitem = new BMenuItem("Show Values", new BMessage(kMsgShowValues), 'I', 0);
    valuesitem->SetRadioMember(false);
    databytes->AddItem(valuesitem);
    overviewitem = new BMenuItem("Show Overview", new BMessage(kMsgShowOverview), 'B', 0);
    overviewitem->SetRadioMember(false);
    databytes->AddItem(overviewitem);
    overviewitem->SetMarked(true);
    menubar->AddItem(databytes);

    BMenu* info = new BMenu("Info", B_ITEMS_IN_COLUMN);
    info->AddItem(new BMenuItem("readme.txt", new BMessage(kMsgReadme), 'R', 0));
    info->AddItem(new BMenuItem("Brightwander Homepage", new BMessage(kMsgHomepage), 'P', 0));
    menubar->AddItem(info);

    return menubar;
}

BMenu* NibbletWindow::BuildEditMenu()
{
    BMenu* edit = new BMenu("Edit", B_ITEMS_IN_COLUMN);
    undoitem = new BMenuItem("Undo", new BMessage(kMsgUndo), 'Z', 0);
    undoitem->SetEnabled(false);
    edit->AddItem(undoitem);
    redoitem = new BMenuItem("Redo", new BMessage(kMsgRedo), 'Z', B_SHIFT_KEY);
    redoitem->SetSecondShortcut('Y');
    redoitem->SetEnabled(false);
    edit->AddItem(redoitem);
    edit->AddSeparatorItem();
    edit->AddItem(new BMenuItem("Find…", new BMessage(kMsgFind), 'F', 0));
    BMenuItem* next = new BMenuItem("Find Next", new BMessage(kMsgFindNext));
    next->SetFunctionKey(3);
    edit->AddItem(next);
    BMenuItem* previous = new BMenuItem("Find Previous", new BMessage(kMsgFindPrevious));
    previous->SetFunctionKey(3, B_SHIFT_KEY);
    edit->AddItem(previous);
    return edit;
}

void NibbletWindow::ArrangeViews()
{
    const BRect bounds = Bounds();
    const float top = menubar->Bounds().bottom;
    float bottom = bounds.bottom;
    if (findline) {
        const float height = findline->Bounds().Height();
        findline->MoveTo(bounds.left, bottom - height);
        findline->ResizeTo(bounds.Width(), height);
        bottom = bottom - height - 1;
    }
    if (valuespanel) {
        const float height = valuespanel->Bounds().Height();
        valuespanel->MoveTo(bounds.left, bottom - height);
        valuespanel->ResizeTo(bounds.Width(), height);
        bottom = bottom - height - 1;
    }
    float right = bounds.right;
    if (overviewbar) {
        const float width = overviewbar->Bounds().Width();
        overviewbar->MoveTo(bounds.right - width, top);
        overviewbar->ResizeTo(width, bottom - top);
        right = bounds.right - width - 1;
    }
    hexview->MoveTo(bounds.left, top);
    hexview->ResizeTo(right - bounds.left, bottom - top);
}

void NibbletWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kMsgFind:
        case kMsgFindNext:
        case kMsgFindPrevious:
        case kMsgFindRun:
        case kMsgFindProgress:
        case kMsgFindDone:
            FindCommand(message);
            break;
        case kMsgUndo:
        case kMsgRedo:
        case kMsgPasteClipboard:
            UndoCommand(message);
            break;
        case kMsgShowValues:
            ToggleValues(message);
            break;
        case kMsgShowOverview:
            ToggleOverview(message);
            break;
        case kMsgAutoSave:
            ToggleMark(message);
            break;
        case B_SESSION_END_REQUESTED:
        case B_SESSION_DISCARD_CHANGES:
        case B_SESSION_ENDS_UNATTENDED:
            SessionCommand(message);
            break;
        case kMsgQuit:
            if (QuitRequested())
                Quit();
            break;
        case kMsgReadme:
            QZsystem(ReadmeCommand(path).c_str());
            break;
        case kMsgHomepage:
            QZsystem(HomepageCommand(homepage, path).c_str());
            break;
        case B_SIMPLE_DATA:
            OpenDroppedFiles(message);
            break;
        case kMsgFileSize:
            OpenFileSizeDialog();
            break;
        case kMsgFileSizeDone: {
            bool cut = false;
            message->FindBool("cut", &cut);
            RestoreAfterFileSize(cut);
            break;
        }
        case kMsgFilePos:
            OpenFilePosDialog();
            break;
        case kMsgFilePosDone: {
            // After OK the dialog sends the typed position along.
            int64 typed = 0;
            if (message->FindInt64("pos", &typed) == B_OK)
                pos = off_t(typed);
            MoveMarkToPos();
            break;
        }
        case kMsgCopySel:
            hexview->CopySel();
            CopyToDesktop();
            break;
        case kMsgPasteSel:
            hexview->PasteSelToMark();
            break;
        case kMsgPasteInt:
            hexview->PasteInt();
            break;
        case kMsgUnselect:
            Unselect();
            break;
        default:
            BWindow::MessageReceived(message);
            break;
    }
}

bool NibbletWindow::QuitRequested()
{
    // A search ends with its window. When the application quits, this runs
    // on the application's thread, which leaves the window's views alone.
    if (BLooper::CurrentLooper() == this)
        StopFind();
    else
        findstate->Stop();
    const bool autosave = hexview->autosaveitem->IsMarked();
    hexview->savebuffer(autosave);
    // Bytes that could not be written back (the file has gone, the disk is
    // full) would go with the window. It stays open instead, and closing it
    // again asks again; only the user's "No" drops them. A failed AutoSave
    // asks now, so that the user can.
    if (hexview->changed && autosave)
        hexview->savebuffer(false);
    if (hexview->changed)
        return false;
    // One atomic step that also gives the new count, so that only one window
    // ever sees it reach 0 and the request is posted once.
    if (windows.fetch_sub(1) - 1 == 0) {
        BMessage quit(B_QUIT_REQUESTED);
        quit.AddBool(kLastWindowClosedField, true);
        be_app->PostMessage(&quit);
    }
    return true;
}

void NibbletWindow::ToggleMark(BMessage* message)
{
    void* source = nullptr;
    if (message->FindPointer("source", &source) != B_OK || !source)
        return;
    // "source" is the invoker that sent the message.
    auto* item = dynamic_cast<BMenuItem*>(static_cast<BInvoker*>(source));
    if (item)
        item->SetMarked(!item->IsMarked());
}

bool NibbletWindow::Discard()
{
    // Nothing was loaded, so nothing can be unsaved.
    const bool noneLeft = windows.fetch_sub(1) - 1 == 0;
    Quit();
    return noneLeft;
}

void NibbletWindow::OpenDroppedFiles(BMessage* message)
{
    // The application makes the windows, as for every other hand-over.
    OpenDroppedFilesOnApplication(message);
}

void NibbletWindow::OpenFileSizeDialog()
{
    hexview->savebuffer(hexview->autosaveitem->IsMarked());
    // The dialog changes the file behind the view's back. Bytes that could
    // not be written back would be lost by the restore afterwards, so the
    // size is not changed under them. After "Cancel" the user knows why.
    if (hexview->changed) {
        if (!hexview->savecancelled())
            (new BAlert("Size not set",
                        ("Set File Size did not open: the changed bytes of \""
                         + std::string(hexview->filename)
                         + "\" could not be written first, and the size is not changed under "
                           "them. Write them or drop them (\"No\" when asked), then try again.")
                            .c_str(),
                        "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_WARNING_ALERT))
                ->Go();
        return;
    }
    // Another file put at the path since the view read it is sized only
    // when the user says so.
    if (!hexview->MaySizeFile())
        return;
    oldshowoffset = hexview->showoffset;
    oldbufferoffset = hexview->offset;
    hexview->showoffset = -1;
    hexview->loadbuffer();

    FileSizeWindow* dialog = new FileSizeWindow(CenteredDialogFrame(Frame()), hexview->filename,
                                                this);
    // A dialog that could not open the file ends at once; its end posts
    // 'FSRM' all the same, which repaints the view.
    if (dialog->HoldsFile())
        dialog->Show();
    // A dialog whose thread could not be made is gone at once, as one
    // without its file.
    if (!dialog->IsRunning()) {
        if (dialog->HoldsFile())
            fprintf(stderr, "The file size dialog could not be opened: no threads left\n");
        dialog->Quit();
    }
}

void NibbletWindow::RestoreAfterFileSize(bool cut)
{
    hexview->showoffset = oldshowoffset;
    hexview->offset = oldbufferoffset;
    hexview->len = 0;
    hexview->loadbuffer();
    hexview->FileSizeChanged();
    // A cut below the old top left would leave only blank rows.
    if (cut)
        hexview->ShowFileEnd();
    hexview->Draw(BRect(0, 0, 0, 0));
}

void NibbletWindow::OpenFilePosDialog()
{
    // The file position shown at the top left.
    pos = ClampToPosition(hexview->showoffset + hexview->offset);
    FilePosWindow* dialog = new FilePosWindow(CenteredDialogFrame(Frame()), &pos, this);
    dialog->Show();
    if (!dialog->IsRunning()) {
        fprintf(stderr, "The file position dialog could not be opened: no threads left\n");
        dialog->Quit();
    }
}

void NibbletWindow::MoveMarkToPos()
{
    // The mark is never negative: byte entry and paste write at it. A
    // negative position puts the mark at 0, and the display starts there.
    pos = ClampToPosition(pos);
    hexview->GotoPosition(pos);
}

void NibbletWindow::Unselect()
{
    hexview->selstart = -1;
    hexview->selend = -1;
    hexview->Draw(Bounds());
}
