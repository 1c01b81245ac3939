// SPDX-License-Identifier: MIT
// The one picture of a window that its thread paints and its widget shows.
// The window's thread holds the lock from its first drawing after a publish
// until the next publish, so the widget only ever reads a published picture;
// the widget only tries the lock and never waits for the window's thread.
#pragma once

#include <QImage>

#include <mutex>

namespace platform {

struct SharedPicture {
    std::mutex lock;
    QImage image;  // written only by the holder of the lock
};

}  // namespace platform
