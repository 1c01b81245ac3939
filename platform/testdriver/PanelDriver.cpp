// SPDX-License-Identifier: MIT
#include "PanelDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <algorithm>

#include "MainThread.h"
#include "TestDriver.h"

namespace testdriver {

namespace {

QFileDialog* VisiblePanel()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

bool ClickAndWaitHidden(QFileDialog* panel, QAbstractButton* button, int timeoutMs)
{
    if (!button || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    QPointer<QFileDialog> guard(panel);
    return WaitUntil([&] { return !guard || !guard->isVisible(); }, timeoutMs);
}

// The row of the file in the panel's list, once the list shows it.
QModelIndex RowOf(QListView* list, const QString& name, int timeoutMs)
{
    QModelIndex found;
    WaitUntil(
        [&] {
            QAbstractItemModel* model = list->model();
            const QModelIndex root = list->rootIndex();
            for (int row = 0; model && row < model->rowCount(root); row++) {
                const QModelIndex index = model->index(row, 0, root);
                if (index.data().toString() == name) {
                    found = index;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// Several files are picked as a user picks them: in the panel's folder, the
// first with a click, the others with Ctrl and a click.
bool PickInList(QFileDialog* panel, const std::vector<std::string>& paths, int timeoutMs)
{
    auto* list = panel->findChild<QListView*>(QStringLiteral("listView"));
    if (!list)
        return false;
    const QString folder = QFileInfo(QString::fromStdString(paths.front())).absolutePath();
    panel->setDirectory(folder);
    bool first = true;
    for (const std::string& path : paths) {
        const QFileInfo info(QString::fromStdString(path));
        if (info.absolutePath() != folder)
            return false;
        const QModelIndex index = RowOf(list, info.fileName(), timeoutMs);
        if (!index.isValid())
            return false;
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton,
                          first ? Qt::NoModifier : Qt::ControlModifier,
                          list->visualRect(index).center());
        first = false;
    }
    return true;
}

}  // namespace

bool PanelExists()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QFileDialog*>(widget))
            return true;
    return false;
}

bool WaitForPanel(int timeoutMs)
{
    return WaitUntil([] { return VisiblePanel() != nullptr; }, timeoutMs);
}

bool ChooseInPanel(const std::vector<std::string>& paths, int timeoutMs)
{
    if (!WaitForPanel(timeoutMs) || paths.empty())
        return false;
    // A pointer that knows when the panel goes: the waits below serve events.
    QPointer<QFileDialog> panel = VisiblePanel();
    auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    if (!field || !buttons)
        return false;
    if (paths.size() == 1) {
        // One file is typed into the name field by its name, in its folder
        // (Qt's panel mistakes a typed full path for a choice of its folders
        // too). A selection left in the list from before would write itself
        // back into the field.
        const QFileInfo info(QString::fromStdString(paths.front()));
        if (paths.front().find('/') != std::string::npos)
            panel->setDirectory(info.absolutePath());
        if (auto* list = panel->findChild<QListView*>(QStringLiteral("listView")))
            list->clearSelection();
        // Typed names go into a field that has the focus, as the keyboard's
        // do: the panel follows what is typed in the list only then.
        panel->activateWindow();
        WaitUntil([&panel] { return !panel || panel->isActiveWindow(); }, 1000);
        if (!panel)
            return false;
        field->setFocus();
        field->clear();
        // Characters beyond ASCII (the U+FFFD that a name which is no UTF-8
        // shows as) come as text of a key, as an input method gives them.
        for (const QChar c : info.fileName()) {
            if (c.unicode() < 0x80)
                QTest::keyClick(field, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
        }
        // The completer's list would take the click on "Open" for itself, as
        // a click anywhere outside it first closes it.
        if (QCompleter* completer = field->completer(); completer && completer->popup())
            completer->popup()->hide();
    } else if (!PickInList(panel, paths, timeoutMs)) {
        return false;
    }
    return ClickAndWaitHidden(panel, buttons->button(QDialogButtonBox::Open), timeoutMs);
}

std::string TakePanelMessage(int timeoutMs)
{
    QMessageBox* found = nullptr;
    WaitUntil(
        [&] {
            QFileDialog* panel = VisiblePanel();
            if (!panel)
                return false;
            for (QMessageBox* box : panel->findChildren<QMessageBox*>())
                if (box->isVisible()) {
                    found = box;
                    return true;
                }
            return false;
        },
        timeoutMs);
    if (!found)
        return std::string();
    const std::string text = found->text().toStdString();
    QPointer<QMessageBox> guard(found);
    found->accept();
    WaitUntil([&] { return !guard || !guard->isVisible(); }, timeoutMs);
    return text;
}

std::string PanelColumnsCut()
{
    QFileDialog* panel = VisiblePanel();
    auto* list = panel ? panel->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
    if (!list || !list->isVisible())
        return "no list shown";
    if (!list->model() || list->model()->rowCount(list->rootIndex()) == 0)
        return "no entries";
    QHeaderView* header = list->header();
    std::string cut;
    for (int column = 0; column < header->count(); column++) {
        if (header->isSectionHidden(column))
            continue;
        const int shown = std::min(header->sectionSize(column),
                                   list->viewport()->width() -
                                       header->sectionViewportPosition(column));
        const int needed = std::max(header->sectionSizeHint(column),
                                    static_cast<QAbstractItemView*>(list)->sizeHintForColumn(column));
        if (shown < needed) {
            const QString title =
                list->model()->headerData(column, Qt::Horizontal).toString();
            cut += (cut.empty() ? "" : ", ") + title.toStdString() + ": " +
                   std::to_string(shown) + " of " + std::to_string(needed) + " px";
        }
    }
    return cut;
}

std::string DescribePanel()
{
    QFileDialog* panel = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && !panel)
            panel = dialog;
    if (!panel)
        return "panel: none\n";
    std::string text = std::string("panel: ") + (panel->isVisible() ? "shown" : "hidden") +
                       " in \"" + panel->directory().absolutePath().toStdString() + "\"";
    if (auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        text += ", name field \"" + field->text().toStdString() + "\"";
    for (QMessageBox* box : panel->findChildren<QMessageBox*>())
        if (box->isVisible())
            text += ", telling \"" + box->text().toStdString() + "\"";
    return text + "\n";
}

bool DismissPanel(int timeoutMs)
{
    if (!WaitForPanel(timeoutMs))
        return false;
    QFileDialog* panel = VisiblePanel();
    auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return buttons && ClickAndWaitHidden(panel, buttons->button(QDialogButtonBox::Cancel),
                                         timeoutMs);
}

}  // namespace testdriver
