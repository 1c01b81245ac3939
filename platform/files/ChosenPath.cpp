// SPDX-License-Identifier: MIT
#include "ChosenPath.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>

namespace platform {

// Text that comes back from its own encoding and holds no replacement
// character decoded from exactly one byte string: its encoding.
bool NamesOneEntry(const QString& component)
{
    return !component.contains(QChar::ReplacementCharacter) &&
           QFile::decodeName(QFile::encodeName(component)) == component;
}

ChosenPath ResolveChosenPath(const QString& path)
{
    ChosenPath chosen;
    // A relative or empty path is not looked up: the result stays kNone, with the whole text as
    // name and no folder.
    if (!path.startsWith(QLatin1Char('/'))) {
        chosen.name = path;
        return chosen;
    }
    // Holds the real bytes found so far, without a trailing slash: "/a/b" grows from "" to "/a" to
    // "/a/b". Empty stands for the root.
    std::string resolved;
    QString shownFolder = QStringLiteral("/");
    const QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& component : components) {
        std::string bytes;
        if (NamesOneEntry(component)) {
            // No folder is read here, so kExact does not prove that the entry exists.
            bytes = QFile::encodeName(component).toStdString();
        } else {
            const std::string folder = resolved.empty() ? std::string("/") : resolved;
            DIR* dir = opendir(folder.c_str());
            if (!dir) {
                chosen.result = ChosenPath::kUnreadable;
                chosen.folder = shownFolder;
                chosen.name = component;
                return chosen;
            }
            int matches = 0;
            // Reads on after a match, since a second one makes the choice ambiguous: "x\xFF.bin"
            // and "x\xFE.bin" both decode to the same text, giving matches 2 and kSeveral.
            while (const dirent* entry = readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (QFile::decodeName(name) == component) {
                    matches++;
                    // With several matches this keeps the last, but bytes is used only when there
                    // was exactly one.
                    bytes = name.toStdString();
                }
            }
            closedir(dir);
            if (matches != 1) {
                chosen.result = matches == 0 ? ChosenPath::kNone : ChosenPath::kSeveral;
                chosen.folder = shownFolder;
                chosen.name = component;
                chosen.matches = matches;
                return chosen;
            }
        }
        resolved += "/" + bytes;
        // Decoded for failure reports only; the folders are opened by their bytes.
        shownFolder = QFile::decodeName(QByteArray::fromStdString(resolved));
    }
    chosen.result = ChosenPath::kExact;
    // For "/" the loop has no components to run on, and resolved is still empty.
    chosen.path = resolved.empty() ? std::string("/") : resolved;
    return chosen;
}

}  // namespace platform
