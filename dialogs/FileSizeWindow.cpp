#include "FileSizeWindow.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "DialogCodes.h"
#include "DialogParent.h"
#include "Message.h"
#include "NumberDialogLayout.h"
#include "NumberText.h"
#include "TextControl.h"

namespace {

constexpr int32 kZeroBlock = 256;

// The file's size, when the sizes the dialog works with can express it;
// false for a file beyond them, or when the seek fails. The descriptor then
// stands at the end of the file.
bool SizeOf(int fd, DialogNumber* size)
{
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0 || int64(end) > kDialogNumberMax)
        return false;
    *size = DialogNumber(end);
    return true;
}

}  // namespace

FileSizeWindow::FileSizeWindow(BRect frame, const char* path, BWindow* parent)
    : BWindow(frame, "Set File Size", B_MODAL_WINDOW, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE),
      textcontrol(nullptr), parentwindow(parent), filepath(path ? path : ""), filefd(-1)
{
    filefd = open(filepath.c_str(), O_RDWR | O_CLOEXEC);
    if (filefd <= 0) {
        // Descriptor 0 counts as a failure too; it must not stay open.
        if (filefd == 0)
            close(filefd);
        filefd = -1;
        return;
    }

    // The field shows the true size, also one beyond the 32-bit sizes that
    // OK can apply.
    const off_t end = lseek(filefd, 0, SEEK_END);
    char text[32];
    snprintf(text, sizeof text, "%lld", static_cast<long long>(end));

    textcontrol = AddNumberControls(this, "sizecontrol", "File Size", text);
}

FileSizeWindow::~FileSizeWindow()
{
    CloseFile();
    dialogparent::PostToParent(parentwindow, kMsgFileSizeDone);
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
    // and cut the file to it: it is refused. So is a size beyond what the
    // dialog works with, which would be taken as another one.
    const TypedNumber typed = ReadTypedNumber(textcontrol->Text());
    if (!typed.whole || !typed.inRange || typed.value < 0)
        return false;
    ApplySize(DialogNumber(typed.value));
    return true;
}

void FileSizeWindow::ApplySize(DialogNumber n)
{
    if (filefd <= 0)
        return;
    DialogNumber cur = 0;
    // A file beyond the sizes the dialog works with would be grown or cut
    // by a wrong amount: leave it alone.
    if (!SizeOf(filefd, &cur))
        return;

    if (cur < n) {
        uint8 zeros[kZeroBlock];
        memset(zeros, 0, sizeof zeros);
        // Write results are not looked at: a full disk leaves the file
        // shorter than asked, and nothing reports it.
        while (n - cur > kZeroBlock - 1) {
            [[maybe_unused]] const ssize_t written = write(filefd, zeros, size_t(kZeroBlock));
            cur += kZeroBlock;
        }
        [[maybe_unused]] const ssize_t written = write(filefd, zeros, size_t(n - cur));
        cur = n;
    }
    if (cur > n) {
        CloseFile();
        // A negative length makes truncate fail; the file keeps its size.
        [[maybe_unused]] const int result = truncate(filepath.c_str(), off_t(n));
    }
}

void FileSizeWindow::CloseFile()
{
    // The descriptor is closed exactly once, whichever way the dialog ends.
    if (filefd > 0)
        close(filefd);
    filefd = -1;
}
