// SPDX-License-Identifier: MIT
// How large one Open call on the bus may be. One call holds at most
// kMaxOpenCallBytes of names: far more files than one hand-over opens windows
// for. A larger one is refused at once with an error that says why, and the
// user is told once, in a box; later ones are refused all the same.
#pragma once

#include <QString>
#include <QStringList>

namespace platform::documents {

constexpr qsizetype kMaxOpenCallBytes = 8 * 1024 * 1024;

// Why the names are too many to take in one call, or "" when they are not.
QString WhyOpenTooLarge(const QStringList& uris);

// Main thread. The box about a refused call, the first time only.
void TellOpenTooLargeOnce(const QString& why);

}  // namespace platform::documents
