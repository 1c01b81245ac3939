// SPDX-License-Identifier: MIT
#include "AppStyle.h"

#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

const char* const kImages = ":/qt-project.org/styles/commonstyle/images/";

// The icon of the toolkit's files NAME + each size + ".png", read when it is
// first drawn or measured: a menu bar whose extension button never shows
// never reads its icon (nor maps the PNG library's code to do so).
class FilesIcon : public QIconEngine {
public:
    FilesIcon(const char* name, std::vector<const char*> sizes)
        : fName(name), fSizes(std::move(sizes))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    // The toolkit's own files are always there: no reading to say so.
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new FilesIcon(fName, fSizes); }
    QString key() const override { return QStringLiteral("NibbletFilesIcon"); }

private:
    const QIcon& Icon()
    {
        if (fIcon.isNull()) {
            for (const char* size : fSizes) {
                QImageReader reader(QLatin1String(kImages) + QLatin1String(fName)
                                        + QLatin1String(size) + QLatin1String(".png"),
                                    "png");
                reader.setAutoDetectImageFormat(false);
                const QImage image = reader.read();
                if (!image.isNull())
                    fIcon.addPixmap(QPixmap::fromImage(image));
            }
        }
        return fIcon;
    }

    const char* fName;
    std::vector<const char*> fSizes;
    QIcon fIcon;
};

class AppStyle : public QProxyStyle {
public:
    explicit AppStyle(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override
    {
        // Only the toolkit's own style is known to take these icons from
        // its files; any other is asked as before.
        if (baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
            const bool rtl = (option ? option->direction : QGuiApplication::layoutDirection())
                == Qt::RightToLeft;
            if (which == SP_ToolBarHorizontalExtensionButton)
                return Shared(rtl ? "toolbar-ext-h-rtl-" : "toolbar-ext-h-", {"8", "16", "32"});
            if (which == SP_ToolBarVerticalExtensionButton)
                return Shared("toolbar-ext-v-", {"5", "10", "20"});
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }

private:
    // One icon of each, shared by every widget that asks (the style lives on
    // the main thread), so that it is read at most once.
    QIcon Shared(const char* name, std::vector<const char*> sizes) const
    {
        QIcon& icon = fIcons[name];
        if (icon.isNull())
            icon = QIcon(new FilesIcon(name, std::move(sizes)));
        return icon;
    }

    mutable std::map<std::string, QIcon> fIcons;
};

}  // namespace

QStyle* MakeAppStyle(QStyle* base)
{
    return new AppStyle(base);
}

}  // namespace platform
