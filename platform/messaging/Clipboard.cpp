// SPDX-License-Identifier: MIT
#include "Clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <string>
#include <utility>
#include <vector>

#include "MainThread.h"

namespace {

// Commit hands parts of this type to the desktop as text, and Fetch files the desktop's text under
// the same name.
constexpr const char* kTextType = "text/plain";
constexpr const char* kBytesType = "application/octet-stream";

}  // namespace

// Never destroyed: a window thread may still copy while the program ends.
BClipboard* be_clipboard = new BClipboard("system");

// A null name becomes an empty one, as a std::string must not be built from null.
BClipboard::BClipboard(const char* name) : fName(name ? name : "") {}

BClipboard::~BClipboard() = default;

bool BClipboard::Lock()
{
    fLock.lock();
    return true;
}

void BClipboard::Unlock()
{
    fLock.unlock();
}

status_t BClipboard::Clear()
{
    fData.MakeEmpty();
    return B_OK;
}

// Takes no lock itself: the caller holds it from Clear through Commit, so that no other thread
// changes fData between. After a bare Clear, the desktop is given empty contents.
status_t BClipboard::Commit()
{
    // The types and bytes are taken now; the desktop gets them on the main
    // thread, where its clipboard lives.
    std::vector<std::pair<std::string, QByteArray>> parts;
    const char* name = nullptr;
    for (int32 i = 0; fData.GetInfo(B_MIME_TYPE, i, &name, nullptr) == B_OK; i++) {
        const void* bytes = nullptr;
        ssize_t size = 0;
        // Without an index FindData gives the first value, so one part goes out per name.
        // QByteArray copies the bytes, which must outlast fData's next change.
        if (fData.FindData(name, B_MIME_TYPE, &bytes, &size) == B_OK)
            parts.emplace_back(name, QByteArray(static_cast<const char*>(bytes), qsizetype(size)));
    }
    platform::RunOnMainAsync([parts = std::move(parts)] {
        platform::EnsureNativeApplication();
        auto* mime = new QMimeData;
        for (const auto& [type, bytes] : parts) {
            if (type == kTextType)
                mime->setText(QString::fromUtf8(bytes));
            else
                mime->setData(QString::fromStdString(type), bytes);
        }
        // The clipboard takes ownership of mime, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(mime);
    });
    return B_OK;
}

// Leaves fData alone: the desktop's contents go straight to the target. B_OK means only that the
// request was queued.
status_t BClipboard::Fetch(const BMessenger& target, uint32 what) const
{
    if (!target.IsValid())
        return B_BAD_HANDLER;
    platform::RunOnMainAsync([target, what] {
        platform::EnsureNativeApplication();
        BMessage reply(what);
        reply.AddBool("be:clipboard", true);
        if (const QMimeData* mime = QGuiApplication::clipboard()->mimeData()) {
            if (mime->hasFormat(kBytesType)) {
                const QByteArray bytes = mime->data(kBytesType);
                reply.AddData(kBytesType, B_MIME_TYPE, bytes.constData(), ssize_t(bytes.size()));
            }
            // Asked separately from the bytes: a reply may carry both, or neither and just the
            // be:clipboard mark.
            if (mime->hasText()) {
                const QByteArray text = mime->text().toUtf8();
                // The size counts UTF-8 bytes without a closing null: "é" gives 2.
                reply.AddData(kTextType, B_MIME_TYPE, text.constData(), ssize_t(text.size()));
            }
        }
        // A window that has gone meanwhile takes nothing.
        target.SendMessage(&reply);
    });
    return B_OK;
}
