// The desktop side of a BWindow: a top-level widget on the main thread that
// shows the window's last published picture and turns the desktop's input
// into messages for the window's looper. Native views (menu bar, text
// fields, buttons) are its child widgets.
#pragma once

#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class BWindow;
class BMessage;

namespace platform {

struct LooperPort;

class NativeWindow : public QWidget {
    Q_OBJECT
public:
    NativeWindow(BWindow* owner, std::shared_ptr<LooperPort> port);
    ~NativeWindow() override;

    BWindow* Owner() const { return fOwner; }
    // Posts a message to the window's looper; a no-op once it has quit.
    void Post(const BMessage& message);

    // Called by the window thread: take this picture as the one to show.
    void Publish(const QImage& picture);
    QImage Published() const;
    uint64_t PublishCount() const { return fPublishCount.load(); }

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

private:
    BWindow* fOwner;
    std::shared_ptr<LooperPort> fPort;
    // Two pictures: the window thread fills the spare one without the lock
    // and swaps it in, so that neither thread waits while the other copies
    // or paints a whole frame.
    mutable std::mutex fPictureLock;
    QImage fPicture;
    QImage fSpare;
    std::atomic<uint64_t> fPublishCount{0};
    std::atomic<bool> fUpdatePending{false};
    bool fAllowClose = false;
};

}  // namespace platform
