// SPDX-License-Identifier: MIT
// The floor of the launch benchmark: about the least a Qt Widgets program
// does to show a file's bytes. One window paints 40 lines of text, a hex
// dump of the file's first 640 bytes, in the editor's font; nothing else is
// set up. bench/peers/run measures it as it measures the editors: the first
// picture on screen with the bytes in it, and peak RSS.
//
//     nibblet-qt-floor FILE...
//     nibblet-qt-floor --dialog
//
// With several files it opens one window for each, as an editor with one
// window a file does (bench/windows). --dialog shows a file dialog on the
// home folder instead, the floor of an editor's own open panel.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

constexpr int kLines = 40;
constexpr int kBytesPerLine = 16;
constexpr int kLineHeight = 14;

class Dump : public QWidget {
public:
    explicit Dump(const QString& path) : fFont("DejaVu Sans Mono")
    {
        fFont.setPixelSize(12);
        fFont.setHintingPreference(QFont::PreferFullHinting);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            fBytes = file.read(kLines * kBytesPerLine);
        setWindowTitle(QFileInfo(path).fileName() + " - Qt floor");
        resize(8 + (10 + 3 * kBytesPerLine) * 7, kLines * kLineHeight + 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setFont(fFont);
        painter.setPen(Qt::black);
        for (int line = 0; line < kLines; line++) {
            QString text = QString::number(line * kBytesPerLine, 16).rightJustified(8, '0');
            text += ' ';
            for (int i = 0; i < kBytesPerLine; i++) {
                const int at = line * kBytesPerLine + i;
                if (at >= fBytes.size())
                    break;
                text += ' ';
                text += QString::number(uchar(fBytes[at]), 16).rightJustified(2, '0');
            }
            painter.drawText(4, 4 + (line + 1) * kLineHeight - 3, text);
        }
    }

private:
    QFont fFont;
    QByteArray fBytes;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    if (QByteArray(argv[1]) == "--dialog") {
        // As an editor's open panel: not modal, several files at once.
        QFileDialog dialog(nullptr, QString(), QDir::homePath());
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.show();
        return app.exec();
    }
    std::vector<std::unique_ptr<Dump>> dumps;
    for (int i = 1; i < argc; i++) {
        dumps.push_back(std::make_unique<Dump>(QString::fromLocal8Bit(argv[i])));
        dumps.back()->show();
    }
    return app.exec();
}
