// SPDX-License-Identifier: MIT
// The one picture of a window that its thread paints and its widget shows.
// The window's thread holds the lock from its first drawing after a publish
// until the next publish, so the widget only ever reads a published picture;
// the widget only tries the lock and never waits for the window's thread,
// except a little for a picture it asked to be drawn anew. Either may find
// the image null: the window's thread gave it up, holding the lock, and the
// widget's own buffer holds what it showed.
#pragma once

#include <QImage>

#include <mutex>

namespace platform {

struct SharedPicture {
    std::mutex lock;
    QImage image;  // written only by the window's thread, holding the lock
};

}  // namespace platform
