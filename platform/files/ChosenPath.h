// SPDX-License-Identifier: MIT
// A path as Qt's file dialog names it, back to the bytes of the entry the
// user chose. The dialog names files by text: it decodes each name from its
// bytes, and names that are no valid UTF-8 ("x\xFF.bin", Latin-1) decode
// with U+FFFD, so that several entries may look the same and the text no
// longer names any of them.
#pragma once

#include <QString>

#include <string>

namespace platform {

struct ChosenPath {
    enum Result {
        kExact,      // path holds the bytes of the one entry chosen
        kNone,       // no entry of the folder decodes to the chosen name
        kSeveral,    // more than one entry decodes to it: no telling which
        kUnreadable  // the folder's entries cannot be listed
    };
    Result result = kNone;
    std::string path;  // kExact: the entry's path in bytes
    QString folder;    // otherwise: the folder whose entry could not be told
    QString name;      // and the name, as the dialog shows it
    int matches = 0;   // kSeveral: how many entries look the same
};

// Whether the name, as the dialog shows it, is the decoding of exactly one
// byte string (its encoding): valid text without U+FFFD.
bool NamesOneEntry(const QString& component);

// Resolves the absolute path component by component against the real
// entries of each folder, compared after the decoding the dialog applies
// (QFile::decodeName). A component that is valid text names exactly one
// byte string and is taken as it is; only one that may stand for others is
// looked up among the folder's entries.
ChosenPath ResolveChosenPath(const QString& path);

}  // namespace platform
