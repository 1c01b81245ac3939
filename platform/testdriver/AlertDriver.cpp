// SPDX-License-Identifier: MIT
// Answers question boxes the way a user would: a click on the button, or a
// key in the box.
#include "AlertDriver.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "AlertRegistry.h"
#include "InterfaceDefs.h"
#include "MainThread.h"
#include "TestDriver.h"

namespace testdriver {

namespace {

// Drives open question boxes through the list that platform::OpenAlerts() gives, whose last entry
// is taken as the newest. Calls that act on a box first wait for one to be open, then send a
// click, key or close to it, and then wait until it is hidden or destroyed. Those two waits each
// get the full timeout, so a call may last about twice as long. Calls that only describe boxes
// look at the list as it is and do not wait, apart from WaitForAlert().
bool WaitForAny(int timeoutMs)
{
    return WaitUntil([] { return CountAlerts() > 0; }, timeoutMs);
}

// The box ends with the answer; let it travel on. Waiting for the asker
// itself would hang when it is a nested loop below this call.
bool WaitGone(QPointer<QMessageBox> box, int timeoutMs)
{
    // The QPointer turns null when the box is deleted, so a box destroyed during the wait counts
    // as gone and is not touched again.
    return WaitUntil([&] { return !box || !box->isVisible(); }, timeoutMs);
}

// A button's label as the user reads it: without the toolkit's '&' that
// marks the button's key.
std::string ShownLabel(const QAbstractButton* button)
{
    const QString text = button->text();
    QString shown;
    for (qsizetype i = 0; i < text.size(); i++) {
        // Skips the mark and keeps what follows, so "&Save && Quit" reads "Save & Quit". A lone
        // '&' at the end has nothing to mark and stays.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            i++;
        shown += text[i];
    }
    return shown.toStdString();
}

// The index counts in the alert's own button list, not in screen order. False comes back at once
// for an index out of range or a button already deleted.
bool Click(const platform::OpenAlert& alert, int32 button, int timeoutMs)
{
    if (button < 0 || size_t(button) >= alert.buttons.size() || !alert.buttons[size_t(button)])
        return false;
    QAbstractButton* target = alert.buttons[size_t(button)];
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    return WaitGone(alert.box, timeoutMs);
}

}  // namespace

int CountAlerts()
{
    return int(platform::OpenAlerts().size());
}

std::string WaitForAlert(int timeoutMs)
{
    if (!WaitForAny(timeoutMs))
        return "";
    const platform::OpenAlert newest = platform::OpenAlerts().back();
    // Empty text can mean a timeout, a box that has just gone, or a box without text.
    return newest.box ? newest.box->text().toStdString() : "";
}

bool AnswerAlert(int32 button, int timeoutMs)
{
    if (!WaitForAny(timeoutMs))
        return false;
    return Click(platform::OpenAlerts().back(), button, timeoutMs);
}

bool AnswerAlertAt(int alert, int32 button, int timeoutMs)
{
    if (!WaitForAny(timeoutMs))
        return false;
    // One copy serves both the range check and the access. The wait above is for any alert, not
    // for this index: asking for 1 while only 0 is open fails at once.
    const std::vector<platform::OpenAlert> alerts = platform::OpenAlerts();
    if (alert < 0 || size_t(alert) >= alerts.size())
        return false;
    return Click(alerts[size_t(alert)], button, timeoutMs);
}

std::vector<std::string> AlertButtonsOnScreen()
{
    std::vector<std::string> labels;
    const std::vector<platform::OpenAlert> alerts = platform::OpenAlerts();
    if (alerts.empty() || !alerts.back().box)
        return labels;
    std::vector<QAbstractButton*> buttons;
    for (const QPointer<QAbstractButton>& button : alerts.back().buttons)
        if (button && button->isVisible())
            buttons.push_back(button);
    QWidget* box = alerts.back().box;
    // List order need not be screen order. Mapping each corner into the box makes positions
    // comparable even for buttons with different parents.
    std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton* a, QAbstractButton* b) {
        return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
    });
    for (QAbstractButton* button : buttons)
        labels.push_back(ShownLabel(button));
    return labels;
}

std::string AlertButtonKey(int32 button)
{
    const std::vector<platform::OpenAlert> alerts = platform::OpenAlerts();
    if (alerts.empty() || button < 0 || size_t(button) >= alerts.back().buttons.size()
        || !alerts.back().buttons[size_t(button)])
        return "";
    const QString text = alerts.back().buttons[size_t(button)]->text();
    // Stops one short of the end, since a mark needs a character after it.
    for (qsizetype i = 0; i + 1 < text.size(); i++) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return QString(text[i + 1]).toStdString();
        // A doubled '&' is a literal one; stepping over both keeps the second from being taken for
        // a mark: "A && &B" gives "B".
        i++;
    }
    return "";
}

bool AlertKey(uint32 key, int timeoutMs, bool autoRepeat)
{
    if (!WaitForAny(timeoutMs))
        return false;
    const platform::OpenAlert newest = platform::OpenAlerts().back();
    if (!newest.box)
        return false;
    Qt::Key qtKey;
    QString text;
    switch (key) {
        case B_ENTER:
            qtKey = Qt::Key_Return;
            text = QStringLiteral("\r");
            break;
        case B_ESCAPE:
            qtKey = Qt::Key_Escape;
            text = QString(QChar(0x1B));
            break;
        case B_TAB:
            qtKey = Qt::Key_Tab;
            text = QStringLiteral("\t");
            break;
        default:
            if (key < 0x20 || key > 0x7E)
                return false;
            text = QString(QChar(char16_t(key)));
            // Qt's key codes for letters are those of the capitals: 'y' gives Qt::Key_Y, while the
            // text stays "y".
            qtKey = Qt::Key(QChar(char16_t(key)).toUpper().unicode());
            break;
    }
    // Into the box's window, as the desktop delivers a key press.
    QWidget* box = newest.box;
    QWindow* handle = box->windowHandle();
    // QTest::keyClick has no way to flag a repeat, so these events are built by hand with the last
    // argument true. Only they use the text prepared above.
    if (autoRepeat && handle) {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier, text, true);
        QCoreApplication::sendEvent(handle, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier, text, true);
        QCoreApplication::sendEvent(handle, &release);
    } else if (handle) {
        QTest::keyClick(handle, qtKey);
    } else {
        QTest::keyClick(box, qtKey);
    }
    return WaitGone(newest.box, timeoutMs);
}

bool CloseAlert(int timeoutMs)
{
    if (!WaitForAny(timeoutMs))
        return false;
    const platform::OpenAlert newest = platform::OpenAlerts().back();
    if (!newest.box)
        return false;
    // As the window manager's close box asks: a close event the box may
    // refuse.
    newest.box->close();
    return WaitGone(newest.box, timeoutMs);
}

std::string DescribeAlerts()
{
    const std::vector<platform::OpenAlert> alerts = platform::OpenAlerts();
    std::string text = "alerts: " + std::to_string(alerts.size()) + "\n";
    for (const platform::OpenAlert& alert : alerts) {
        // An alert can still be listed after its box was deleted; it gets a line of its own, so
        // the count in the heading matches the lines below.
        if (!alert.box) {
            text += "  (closing)\n";
            continue;
        }
        text += "  \"" + alert.box->text().toStdString() + "\"";
        for (const QPointer<QAbstractButton>& button : alert.buttons)
            if (button)
                text += " [" + ShownLabel(button) + "]";
        text += alert.box->isVisible() ? "\n" : " hidden\n";
    }
    return text;
}

}  // namespace testdriver
