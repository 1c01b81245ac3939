// SPDX-License-Identifier: MIT
#include "FileSizeWindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Alert.h"
#include "FileAccess.h"

#include "DialogCodes.h"
#include "Message.h"
#include "NumberDialogLayout.h"
#include "NumberText.h"
#include "TextControl.h"

namespace {

// The file's size; false when it is no regular file or the size cannot be
// had (a pipe, a device): such a file is left alone.
bool SizeOf(int fd, DialogNumber* size)
{
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    *size = DialogNumber(info.st_size);
    return true;
}

}  // namespace

FileSizeWindow::FileSizeWindow(BRect frame, const char* path, BWindow* parent)
    : BWindow(frame, "Set File Size", B_MODAL_WINDOW, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE),
      textcontrol(nullptr), parentwindow(parent), filepath(path ? path : "")
{
    // Made on the editor window's thread, which opens the dialog.
    if (parent)
        parentmessenger = BMessenger(parent);
    file = fileaccess::Open(filepath.c_str(), O_RDWR);
    if (!file)
        return;

    const off_t end = lseek(file.Get(), 0, SEEK_END);
    char text[32];
    snprintf(text, sizeof text, "%lld", static_cast<long long>(end));

    textcontrol = AddNumberControls(this, "sizecontrol", "File Size", text);
}

FileSizeWindow::~FileSizeWindow()
{
    TellParent();
}

void FileSizeWindow::Quit()
{
    // Whoever sees the dialog gone finds the editor window told already.
    TellParent();
    BWindow::Quit();
}

void FileSizeWindow::TellParent()
{
    if (toldparent)
        return;
    toldparent = true;
    CloseFile();
    // Fails, touching nothing, when the editor window has gone.
    BMessage done(kMsgFileSizeDone);
    if (cutdone)
        done.AddBool("cut", true);
    parentmessenger.SendMessage(&done);
}

void FileSizeWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (!PressButtonForKey(this, message))
        BWindow::DispatchMessage(message, handler);
}

void FileSizeWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kMsgDialogCancel:
            Quit();
            break;
        case kMsgDialogOK:
            if (!TakeTypedSize()) {
                // The user sees the dialog stay and can mend the text, which
                // is selected so that typing replaces it.
                textcontrol->MakeFocus(true);
                break;
            }
            Quit();
            break;
        default:
            BWindow::MessageReceived(message);
            break;
    }
}

bool FileSizeWindow::TakeTypedSize()
{
    if (!textcontrol)
        return true;
    // Only a whole number is a size. Anything else ("0x", "12abc", "1e3",
    // nothing at all) would be read as some number the user did not mean,
    // and cut the file to it: it is refused. So is a size beyond the 64-bit
    // range, which would be taken as another one; the user is told why.
    const TypedNumber typed = ReadTypedNumber(textcontrol->Text());
    if (typed.found && typed.whole && !typed.inRange && typed.value > 0) {
        Tell("The size \"" + std::string(textcontrol->Text())
             + "\" is too large: no file can have it. The file is unchanged.");
        return false;
    }
    if (!typed.whole || !typed.inRange || typed.value < 0)
        return false;
    return ApplySize(DialogNumber(typed.value));
}

bool FileSizeWindow::ApplySize(DialogNumber n)
{
    if (!file)
        return true;
    DialogNumber cur = 0;
    if (!SizeOf(file.Get(), &cur))
        return true;
    if (cur == n)
        return true;
    // Cut bytes are gone for good: the user says so first. A grow loses
    // nothing and asks nothing.
    if (n < cur && !ConfirmCut(cur, n))
        return false;
    // Growing sets the length alone: the new bytes read as zeros, and a
    // file system that can keeps them sparse, so a grow of many GiB writes
    // nothing. A size the file system refuses (EFBIG, EINVAL) leaves the
    // file as it was.
    if (ftruncate(file.Get(), off_t(n)) != 0) {
        const int error = errno;
        char number[32];
        snprintf(number, sizeof number, "%lld", static_cast<long long>(n));
        Tell("\"" + filepath + "\" could not be given the size " + number + ":\n"
             + fileaccess::Reason(error) + "\n\nThe file is unchanged.");
        return false;
    }
    cutdone = n < cur;
    return true;
}

bool FileSizeWindow::ConfirmCut(DialogNumber cur, DialogNumber n)
{
    char text[160];
    snprintf(text, sizeof text, " from %lld to %lld bytes? %lld bytes at the end will be lost.",
             static_cast<long long>(cur), static_cast<long long>(n),
             static_cast<long long>(cur - n));
    const std::string question = "Cut \"" + filepath + "\"" + text;
    // "Cancel" answers Return and Escape alike: only a click on "Cut", or
    // its key C, cuts.
    BAlert* box = new BAlert("Cut the file", question.c_str(), "Cancel", "Cut", nullptr,
                             B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    box->SetShortcut(1, 'c');
    box->SetDefaultButton(0);
    box->SetEscapeButton(0);
    return box->Go() == 1;
}

void FileSizeWindow::Tell(const std::string& text)
{
    BAlert* box = new BAlert("Size not set", text.c_str(), "OK", nullptr, nullptr,
                             B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    box->Go();
}

void FileSizeWindow::CloseFile()
{
    // The descriptor is closed exactly once, whichever way the dialog ends.
    file.Close();
}
