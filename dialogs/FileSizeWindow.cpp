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

// The file's size, when the signed 32-bit sizes of the dialog can express
// it; false for a file of 2 GiB or more, or when the seek fails. The
// descriptor then stands at the end of the file.
bool SizeOf(int fd, int32* size)
{
    const off_t end = lseek(fd, 0, SEEK_END);
    if (end < 0 || end > off_t(INT32_MAX))
        return false;
    *size = int32(end);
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

void FileSizeWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kMsgDialogCancel:
            Quit();
            break;
        case kMsgDialogOK:
            ApplySize();
            Quit();
            break;
        default:
            BWindow::MessageReceived(message);
            break;
    }
}

void FileSizeWindow::ApplySize()
{
    int32 n = 0;
    // Text that does not begin with a number would read as 0 and empty the
    // file: it is refused, and the file stays as it is.
    if (!textcontrol || !ReadInt32(textcontrol->Text(), &n) || filefd <= 0)
        return;
    int32 cur = 0;
    // A size that does not fit the signed 32-bit sizes would wrap, and the
    // file would be grown or cut by a wrong amount: leave it alone.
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
