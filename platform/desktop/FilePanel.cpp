// SPDX-License-Identifier: MIT
// The open panel on Qt's own file dialog (the same on every desktop, and
// drivable without one): not modal, a choice of one or more existing files.
#include "FilePanel.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTreeView>

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "ChosenPath.h"
#include "DocumentBus.h"
#include "MainThread.h"
#include "Message.h"
#include "Messenger.h"
#include "WindowInternal.h"
#include "ThreadChecks.h"

namespace {

// The platform's home folder is the user's.
QString DesktopPath(const std::string& path)
{
    const std::string home = "/boot/home";
    if (path == home || path.rfind(home + "/", 0) == 0)
        return QDir::homePath() + QString::fromStdString(path.substr(home.size()));
    return QString::fromStdString(path);
}

// Qt's dialog keeps its folder history, its side bar and its column widths
// in the user's "QtProject" settings file. Nibblet stores nothing: the
// panel's state lives in its one dialog for as long as the program runs. The
// user's settings of this program are looked for where no file can be, so
// nothing is read from there or written; the system's are read as before.
void StoreNoSettings()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString nowhere = QStringLiteral("/dev/null/nibblet stores no settings");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, nowhere);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, nowhere);
}

// The list's size, type and date columns as wide as what they show, and the
// panel wide enough for them beside the names and the side bar, and tall
// enough for a screenful of names; never larger than the screen's free area.
void SizeToColumns(QFileDialog* dialog)
{
    if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        for (int column = 1; column < header->count(); column++)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    const QFontMetrics metrics(dialog->font());
    QSize size(metrics.horizontalAdvance(QLatin1Char('x')) * 120, metrics.height() * 30);
    size = size.expandedTo(dialog->sizeHint());
    if (const QScreen* screen = dialog->screen())
        size = size.boundedTo(screen->availableSize());
    dialog->resize(size);
}

// Qt's dialog names files by text, which cannot name every file: a name
// that is no valid UTF-8 reads as another name, or as one shared by several
// entries. A choice is therefore taken back to the bytes of the entries
// chosen; one that cannot be is refused with a message, never opened as
// another file.
class OpenDialog : public QFileDialog {
public:
    OpenDialog(const QString& directory) : QFileDialog(nullptr, QString(), directory) {}

    // The entries of the last confirmed choice, by their bytes.
    const std::vector<std::string>& Chosen() const { return fChosen; }

    // Qt lists no entry whose name is no UTF-8, and keeps "Open" disabled
    // for a typed name that it cannot find by its text. A name typed as the
    // dialog would show it (U+FFFD for each byte that is no UTF-8) can be
    // chosen all the same when it stands for real entries: accept() then
    // opens the one entry, or says why not.
    void WatchTypedNames()
    {
        if (auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(field, &QLineEdit::textChanged, this, [this] { EnableForTypedNames(); });
    }

    // The list leaves out every entry whose name is no UTF-8, so the user
    // could not tell why a file they see elsewhere is missing: each folder
    // shown that holds such names says so once, with the way to open them.
    void TellUnlistedNames()
    {
        connect(this, &QFileDialog::directoryEntered, this,
                [this](const QString& folder) { TellUnlistedIn(folder); });
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QFileDialog::showEvent(event);
        const QString folder = directory().absolutePath();
        QMetaObject::invokeMethod(this, [this, folder] { TellUnlistedIn(folder); },
                                  Qt::QueuedConnection);
    }

    void accept() override
    {
        if (fileMode() != ExistingFile && fileMode() != ExistingFiles) {
            // A name to save under is the text typed: its bytes are its
            // encoding.
            fChosen.clear();
            for (const QString& file : selectedFiles())
                fChosen.push_back(QFile::encodeName(QDir::cleanPath(file)).toStdString());
            QFileDialog::accept();
            return;
        }
        const QStringList files = ChosenNames();
        auto* field = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (files.isEmpty() || (field && field->text() == QLatin1String(".."))) {
            QFileDialog::accept();
            return;
        }
        std::vector<std::string> chosen;
        for (const QString& file : files) {
            const platform::ChosenPath found = platform::ResolveChosenPath(QDir::cleanPath(file));
            if (found.result != platform::ChosenPath::kExact) {
                Refuse(found);
                return;
            }
            struct stat info;
            if (stat(found.path.c_str(), &info) != 0) {
                Refuse(tr("Nothing was opened: \u201C%1\u201D does not exist.")
                           .arg(QDir::cleanPath(file)));
                return;
            }
            if (S_ISDIR(info.st_mode)) {
                // A folder is entered, as the dialog does itself.
                QFileDialog::accept();
                return;
            }
            chosen.push_back(found.path);
        }
        fChosen = std::move(chosen);
        // The checks of the dialog's own accept() would look the names up by
        // text again.
        QDialog::accept();
    }

private:
    // The names chosen, as the dialog has them. Typing a name selects, on
    // the way, the folder shown (the deepest entry that the letters so far
    // name), and the dialog may keep it among the chosen: it is no choice of
    // the user's, who cannot pick it in the list.
    QStringList ChosenNames() const
    {
        QStringList files = selectedFiles();
        const QString shown = QDir::cleanPath(directory().absolutePath());
        if (files.size() > 1)
            files.removeIf([&](const QString& file) { return QDir::cleanPath(file) == shown; });
        return files;
    }

    void TellUnlistedIn(const QString& folder)
    {
        const QString path = QDir::cleanPath(folder);
        if (fToldFolders.contains(path) || !isVisible())
            return;
        fToldFolders.insert(path);
        QStringList unlisted;
        int count = 0;
        if (DIR* dir = opendir(QFile::encodeName(path).constData())) {
            while (const dirent* entry = readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (QFile::encodeName(QFile::decodeName(name)) == name)
                    continue;
                if (++count <= 5)
                    unlisted.append(QStringLiteral("\u201C%1\u201D").arg(QFile::decodeName(name)));
            }
            closedir(dir);
        }
        if (count == 0)
            return;
        QString names = unlisted.join(QStringLiteral(", "));
        if (count > unlisted.size())
            names += tr(" and %1 more").arg(count - unlisted.size());
        Tell(tr("Files not listed"),
             tr("%1 file(s) in \u201C%2\u201D are not listed: %3. Their names are not valid "
                "text, which this panel cannot show. To open one, type its name as shown "
                "here (with \u201C\uFFFD\u201D for each character that cannot be shown) in "
                "the name field, drop the file on an editor window, or open it from the file "
                "manager.")
                 .arg(count)
                 .arg(path, names));
    }

    void EnableForTypedNames()
    {
        auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (!open || open->isEnabled() ||
            (fileMode() != ExistingFile && fileMode() != ExistingFiles))
            return;
        const QStringList files = ChosenNames();
        if (files.isEmpty())
            return;
        for (const QString& file : files) {
            const QString path = QDir::cleanPath(file);
            if (platform::NamesOneEntry(path.section(QLatin1Char('/'), -1)))
                return;  // the dialog's own judgement holds
            const platform::ChosenPath found = platform::ResolveChosenPath(path);
            if (found.result != platform::ChosenPath::kExact &&
                found.result != platform::ChosenPath::kSeveral)
                return;
        }
        open->setEnabled(true);
    }

    void Refuse(const platform::ChosenPath& found)
    {
        switch (found.result) {
            case platform::ChosenPath::kSeveral:
                Refuse(tr("Nothing was opened: %1 files in \u201C%2\u201D show as \u201C%3\u201D, "
                          "and this panel cannot tell which of them you chose. Drop the file on "
                          "an editor window or open it from the file manager instead.")
                           .arg(found.matches)
                           .arg(found.folder, found.name));
                break;
            case platform::ChosenPath::kUnreadable:
                Refuse(tr("Nothing was opened: the folder \u201C%1\u201D cannot be read, so "
                          "\u201C%2\u201D cannot be found in it.")
                           .arg(found.folder, found.name));
                break;
            case platform::ChosenPath::kNone:
            case platform::ChosenPath::kExact:
                Refuse(tr("Nothing was opened: no file in \u201C%1\u201D is named "
                          "\u201C%2\u201D.")
                           .arg(found.folder, found.name));
                break;
        }
    }

    // The panel stays up for another choice; the box does not block, as
    // nothing on the main thread may.
    void Refuse(const QString& text) { Tell(tr("File not opened"), text); }

    void Tell(const QString& title, const QString& text)
    {
        fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Without a window manager the focus would fall to the root window
        // once the box goes.
        QPointer<OpenDialog> panel(this);
        connect(box, &QMessageBox::finished, this, [panel] {
            if (panel && panel->isVisible())
                panel->activateWindow();
        });
        box->open();
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            box->raise();
        box->activateWindow();
    }

    std::vector<std::string> fChosen;
    QSet<QString> fToldFolders;
};

// Runs FUNCTION on the main thread: at once when called there, posted when
// called from another thread (a window's, typically), which then goes on
// without waiting for the panel.
void OnMain(std::function<void()> function)
{
    if (platform::IsMainThread() || !QCoreApplication::instance())
        function();
    else
        platform::RunOnMainAsync(std::move(function));
}

}  // namespace

struct BFilePanel::Private {
    BFilePanel* panel = nullptr;
    file_panel_mode mode = B_OPEN_PANEL;
    std::unique_ptr<BMessenger> target;  // none: the application
    std::unique_ptr<BMessage> message;   // none: B_REFS_RECEIVED
    bool multiple = true;
    bool hideWhenDone = true;
    QString directory;
    QPointer<OpenDialog> dialog;  // main thread only
    std::atomic<bool> showing{false};
    bool quitting = false;  // main thread only
    // Whether the panel still lives, for a showing that waits (main thread).
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    void Send(BMessage* outgoing) const
    {
        if (target && target->IsValid())
            target->SendMessage(outgoing);
        else if (be_app)
            be_app->PostMessage(outgoing);
    }

    QFileDialog* Dialog()
    {
        platform::AssertMainThread();
        if (dialog)
            return dialog;
        StoreNoSettings();
        auto* made = new OpenDialog(directory);
        made->setOption(QFileDialog::DontUseNativeDialog);
        SizeToColumns(made);
        made->WatchTypedNames();
        made->TellUnlistedNames();
        made->setModal(false);
        made->setWindowModality(Qt::NonModal);
        if (mode == B_SAVE_PANEL) {
            made->setAcceptMode(QFileDialog::AcceptSave);
            made->setFileMode(QFileDialog::AnyFile);
        } else {
            made->setAcceptMode(QFileDialog::AcceptOpen);
            made->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        }
        QObject::connect(made, &QFileDialog::finished, made,
                         [this, made](int result) { Finished(made, result); });
        // The panel is one of the application's windows: it closes when the
        // application quits, and then says nothing.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, made, [this, made] {
            quitting = true;
            made->reject();
        });
        dialog = made;
        return made;
    }

    void ShowDialog()
    {
        platform::AssertMainThread();
        QFileDialog* made = Dialog();
        made->show();
        // Without a window manager nobody else gives the panel the focus.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            made->raise();
        made->activateWindow();
    }

    void SendCancel() const
    {
        BMessage cancel(B_CANCEL);
        cancel.AddPointer("source", panel);
        Send(&cancel);
    }

    // A confirmed choice sends the references first, then B_CANCEL as the
    // panel hides, so that a receiver that quits on B_CANCEL has seen them.
    void Finished(OpenDialog* from, int result)
    {
        if (quitting)
            return;
        if (result == QDialog::Accepted) {
            BMessage refs(message ? *message : BMessage(B_REFS_RECEIVED));
            for (const std::string& path : from->Chosen()) {
                const entry_ref ref(path.c_str());
                refs.AddRef("refs", &ref);
            }
            Send(&refs);
            if (!hideWhenDone) {
                from->show();
                return;
            }
        }
        showing = false;
        SendCancel();
    }
};

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message,
                       BRefFilter* filter, bool modal, bool hideWhenDone)
    : fPriv(std::make_unique<Private>())
{
    fPriv->panel = this;
    fPriv->mode = mode;
    if (target)
        fPriv->target = std::make_unique<BMessenger>(*target);
    if (message)
        fPriv->message = std::make_unique<BMessage>(*message);
    fPriv->multiple = allowMultipleSelection;
    fPriv->hideWhenDone = hideWhenDone;
    fPriv->directory = DesktopPath(directory ? directory->name : "/boot/home");
    platform::AddExtraWindow(1);
}

BFilePanel::~BFilePanel()
{
    platform::RunOnMainSync([this] {
        *fPriv->alive = false;
        delete fPriv->dialog.data();
    });
    platform::AddExtraWindow(-1);
}

void BFilePanel::Show()
{
    // Showing from the caller's view at once; the dialog follows on the main
    // thread. A posted call runs only while the panel lives: its destructor
    // waits for the main thread, which runs the calls posted before it.
    fPriv->showing = true;
    Private* priv = fPriv.get();
    OnMain([priv, alive = fPriv->alive] {
        if (!*alive || !priv->showing)
            return;
        if (priv->dialog) {
            priv->ShowDialog();
            return;
        }
        // The dialog is made when it is first shown. Files handed over at
        // start open first: their windows come before the panel, and the
        // making of the panel does not delay them.
        platform::AfterStartDocuments([priv, alive] {
            if (*alive && priv->showing)
                priv->ShowDialog();
        });
    });
}

void BFilePanel::Hide()
{
    // Hidden from the caller's view at once; a panel that was showing sends
    // B_CANCEL as it goes, from the main thread.
    const bool wasShowing = fPriv->showing.exchange(false);
    Private* priv = fPriv.get();
    OnMain([priv, alive = fPriv->alive, wasShowing] {
        if (!*alive)
            return;
        if (priv->dialog && priv->dialog->isVisible()) {
            priv->dialog->reject();
        } else if (!priv->dialog && wasShowing) {
            // Hidden while it waited to be made: it goes as a shown one does.
            priv->SendCancel();
        }
    });
}

bool BFilePanel::IsShowing() const
{
    return fPriv->showing.load();
}

void BFilePanel::SetPanelDirectory(const char* directory)
{
    if (!directory)
        return;
    const QString path = DesktopPath(directory);
    Private* priv = fPriv.get();
    OnMain([priv, alive = fPriv->alive, path] {
        if (!*alive)
            return;
        priv->directory = path;
        if (priv->dialog)
            priv->dialog->setDirectory(path);
    });
}

void BFilePanel::SetPanelDirectory(const entry_ref* directory)
{
    if (directory)
        SetPanelDirectory(directory->name.c_str());
}
