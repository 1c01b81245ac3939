// SPDX-License-Identifier: MIT
// Which file the view read: a rename over its path (as compilers and package
// managers save) puts another file there, and the user's bytes belong to the
// file they were typed into. A file cut or grown in place stays the same file.
#include <sys/stat.h>

#include <string>

#include "BHexView.h"
#include "TextFormat.h"

#include "Alert.h"

void BHexView::rememberidentity(const struct stat& info)
{
    identityknown = true;
    identitydev = uint64(info.st_dev);
    identityino = uint64(info.st_ino);
}

bool BHexView::isanotherfile(const struct stat& info) const
{
    return identityknown
           && (uint64(info.st_dev) != identitydev || uint64(info.st_ino) != identityino);
}

int32 BHexView::countchanged() const
{
    int32 count = 0;
    for (int32 i = 0; i < len && i < kFileWindowSize; i++)
        if (ismarked(i))
            count++;
    return count;
}

BHexView::ReplacedAnswer BHexView::askreplaced()
{
    // Keeping them changes no file: the choice when nobody may be asked.
    if (unattended)
        return kReplacedKeep;
    const int32 count = countchanged();
    const std::string question = textformat::Format(
        "\"%s\" was replaced on disk since it was read.\n\nWrite your %d changed byte%s into "
        "the new file, or keep %s in a recovery file?",
        filename, int(count), count == 1 ? "" : "s", count == 1 ? "it" : "them");
    // Keeping them is the default: it changes no file.
    BAlert* box = new BAlert("Replaced", question.c_str(), "Cancel", "Write into New File",
                             "Keep in Recovery File", B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    box->SetShortcut(1, 'w');
    box->SetShortcut(2, 'k');
    switch (box->Go()) {
        case 0:
            return kReplacedCancel;
        case 1:
            return kReplacedWrite;
        default:
            // Also when the question could not be asked.
            return kReplacedKeep;
    }
}

bool BHexView::MaySizeFile()
{
    struct stat info;
    if (stat(filename, &info) != 0)
        return true;  // the dialog tells why it cannot open the file
    // A pipe, a device or a folder has no length of its own to set.
    if (!S_ISREG(info.st_mode)) {
        tell("Size not set",
             textformat::Format("\"%s\" is no regular file (it is a %s): it has no size that "
                                "could be set. Nothing was changed.",
                                filename,
                                S_ISFIFO(info.st_mode)  ? "pipe"
                                : S_ISCHR(info.st_mode) ? "character device"
                                : S_ISBLK(info.st_mode) ? "block device"
                                : S_ISDIR(info.st_mode) ? "folder"
                                : S_ISSOCK(info.st_mode) ? "socket"
                                                         : "special file"));
        return false;
    }
    if (!isanotherfile(info))
        return true;
    const std::string question = textformat::Format(
        "\"%s\" was replaced on disk since it was read.\n\nSet the size of the new file?",
        filename);
    BAlert* box = new BAlert("Replaced", question.c_str(), "Cancel", "Set Size", nullptr,
                             B_WIDTH_AS_USUAL, B_WARNING_ALERT);
    box->SetShortcut(1, 's');
    box->SetDefaultButton(0);
    return box->Go() == 1;
}
