// SPDX-License-Identifier: MIT
// The editor's own message codes: menu commands, and the dialogs' reports to
// their editor window.
#pragma once

#include "SupportDefs.h"

enum : uint32 {
    kMsgOpen = FourCC('N', 'I', 'O', 'P'),
    kMsgFileSize = FourCC('N', 'I', 'F', 'S'),
    kMsgFilePos = FourCC('N', 'I', 'F', 'P'),
    kMsgAutoSave = FourCC('N', 'I', 'A', 'S'),
    kMsgQuit = FourCC('N', 'I', 'Q', 'T'),
    kMsgCopySel = FourCC('N', 'I', 'C', 'P'),
    kMsgPasteSel = FourCC('N', 'I', 'P', 'S'),
    kMsgPasteInt = FourCC('N', 'I', 'P', 'I'),
    kMsgUnselect = FourCC('N', 'I', 'U', 'S'),
    kMsgReadme = FourCC('N', 'I', 'R', 'M'),
    kMsgHomepage = FourCC('N', 'I', 'H', 'P'),
    // The Edit menu, and the items added to Selection and Data Bytes.
    kMsgUndo = FourCC('N', 'I', 'U', 'N'),
    kMsgRedo = FourCC('N', 'I', 'R', 'E'),
    kMsgFind = FourCC('N', 'I', 'F', 'I'),
    kMsgFindNext = FourCC('N', 'I', 'F', 'N'),
    kMsgFindPrevious = FourCC('N', 'I', 'F', 'V'),
    // A search's reports to its editor window (FindWorker.h).
    kMsgFindProgress = FourCC('N', 'I', 'F', 'R'),
    kMsgFindDone = FourCC('N', 'I', 'F', 'D'),
    kMsgPasteClipboard = FourCC('N', 'I', 'P', 'C'),
    kMsgShowValues = FourCC('N', 'I', 'S', 'V'),
    kMsgShowOverview = FourCC('N', 'I', 'S', 'O'),
    // The user has read that files of a hand-over were not opened; the
    // application shows its panel if no editor window is left.
    kMsgNotOpenedTold = FourCC('N', 'I', 'N', 'O'),
    // Files dropped on an editor window, passed on to the application: the
    // editor windows of every hand-over are made on its thread.
    kMsgOpenDropped = FourCC('N', 'I', 'O', 'D'),
};
