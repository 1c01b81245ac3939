// SPDX-License-Identifier: MIT
// The desktop side of a BWindow: a top-level widget on the main thread that
// shows the window's last published picture and turns the desktop's input
// into messages for the window's looper. Native views (menu bar, text
// fields, buttons) are its child widgets. It knows the window only by its
// port and the surface both share.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>

class BMessage;

namespace platform {

struct LooperPort;
class WindowSurface;

class NativeWindow : public QWidget {
    Q_OBJECT
public:
    NativeWindow(std::shared_ptr<WindowSurface> surface, std::shared_ptr<LooperPort> port);
    ~NativeWindow() override;

    // Posts a message to the window's looper; a no-op once it has quit.
    void Post(const BMessage& message);

    // A copy of the picture last published, drawn anew when the window gave
    // it up.
    QImage Published() const;
    uint64_t PublishCount() const;
    const std::shared_ptr<WindowSurface>& Surface() const { return fSurface; }

    // Lets the next close event through (the window is quitting).
    void AllowClose() { fAllowClose = true; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent* event) override;

private:
    std::shared_ptr<WindowSurface> fSurface;
    std::shared_ptr<LooperPort> fPort;
    // Runs once the widget has been still for a while: the window may then
    // give its picture up.
    QTimer fStill;
    bool fAllowClose = false;
};

}  // namespace platform
