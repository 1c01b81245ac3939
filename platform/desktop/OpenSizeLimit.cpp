// SPDX-License-Identifier: MIT
#include "OpenSizeLimit.h"

#include "Alert.h"

namespace platform::documents {

// Weighs a hand-over by the summed length of its names and words the refusal; an empty string
// means it may go ahead. The box that shows such a reason appears at most once per run.
QString WhyOpenTooLarge(const QStringList& uris)
{
    qsizetype bytes = 0;
    // The extra one per name makes even empty names count: three names of 10 characters give 33.
    for (const QString& uri : uris)
        bytes += uri.size() + 1;
    if (bytes <= kMaxOpenCallBytes)
        return QString();
    return QStringLiteral("The hand-over of %1 names (%2 MiB) is too large: one call may "
                          "hold at most %3 MiB of names. No file was opened.")
        .arg(uris.size())
        .arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1)
        .arg(kMaxOpenCallBytes / (1024 * 1024));
}

void TellOpenTooLargeOnce(const QString& why)
{
    static bool told = false;
    if (told)
        return;
    // Set before the box goes up, so that no later call makes a second one.
    told = true;
    (new BAlert("Not opened", why.toUtf8().constData(), "OK", nullptr, nullptr,
                B_WIDTH_AS_USUAL, B_WARNING_ALERT))
        ->Go(nullptr);
}

}  // namespace platform::documents
