// The open panel on Qt's own file dialog (the same on every desktop, and
// drivable without one): not modal, a choice of one or more existing files.
#include "FilePanel.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPointer>

#include <atomic>
#include <memory>
#include <string>

#include "Application.h"
#include "MainThread.h"
#include "Message.h"
#include "Messenger.h"
#include "WindowInternal.h"

namespace {

// The platform's home folder is the user's.
QString DesktopPath(const std::string& path)
{
    const std::string home = "/boot/home";
    if (path == home || path.rfind(home + "/", 0) == 0)
        return QDir::homePath() + QString::fromStdString(path.substr(home.size()));
    return QString::fromStdString(path);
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
    QPointer<QFileDialog> dialog;  // main thread only
    std::atomic<bool> showing{false};
    bool quitting = false;  // main thread only

    void Send(BMessage* outgoing) const
    {
        if (target && target->IsValid())
            target->SendMessage(outgoing);
        else if (be_app)
            be_app->PostMessage(outgoing);
    }

    QFileDialog* Dialog()
    {
        if (dialog)
            return dialog;
        auto* made = new QFileDialog(nullptr, QString(), directory);
        made->setOption(QFileDialog::DontUseNativeDialog);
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

    // A confirmed choice sends the references first, then B_CANCEL as the
    // panel hides, so that a receiver that quits on B_CANCEL has seen them.
    void Finished(QFileDialog* from, int result)
    {
        if (quitting)
            return;
        if (result == QDialog::Accepted) {
            BMessage refs(message ? *message : BMessage(B_REFS_RECEIVED));
            for (const QString& path : from->selectedFiles()) {
                const entry_ref ref(QDir::cleanPath(path).toUtf8().constData());
                refs.AddRef("refs", &ref);
            }
            Send(&refs);
            if (!hideWhenDone) {
                from->show();
                return;
            }
        }
        showing = false;
        BMessage cancel(B_CANCEL);
        cancel.AddPointer("source", panel);
        Send(&cancel);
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
    platform::RunOnMainSync([this] { delete fPriv->dialog.data(); });
    platform::AddExtraWindow(-1);
}

void BFilePanel::Show()
{
    platform::RunOnMainSync([this] {
        QFileDialog* dialog = fPriv->Dialog();
        fPriv->showing = true;
        dialog->show();
        // Without a window manager nobody else gives the panel the focus.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            dialog->raise();
        dialog->activateWindow();
    });
}

void BFilePanel::Hide()
{
    platform::RunOnMainSync([this] {
        if (fPriv->dialog && fPriv->dialog->isVisible())
            fPriv->dialog->reject();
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
    platform::RunOnMainSync([this, path] {
        fPriv->directory = path;
        if (fPriv->dialog)
            fPriv->dialog->setDirectory(path);
    });
}

void BFilePanel::SetPanelDirectory(const entry_ref* directory)
{
    if (directory)
        SetPanelDirectory(directory->name.c_str());
}
