// SPDX-License-Identifier: MIT
#include "AppStyle.h"

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyleOption>

#include <initializer_list>
#include <map>
#include <string>

namespace platform {

namespace {

const char* const kImages = ":/qt-project.org/styles/commonstyle/images/";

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
                return Icon(rtl ? "toolbar-ext-h-rtl-" : "toolbar-ext-h-", {"8", "16", "32"});
            if (which == SP_ToolBarVerticalExtensionButton)
                return Icon("toolbar-ext-v-", {"5", "10", "20"});
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }

private:
    // The icon of the files NAME + each size + ".png", read once and then
    // shared by every widget that asks (the style lives on the main thread).
    QIcon Icon(const char* name, std::initializer_list<const char*> sizes) const
    {
        QIcon& icon = fIcons[name];
        if (icon.isNull()) {
            for (const char* size : sizes) {
                QImageReader reader(QLatin1String(kImages) + QLatin1String(name)
                                        + QLatin1String(size) + QLatin1String(".png"),
                                    "png");
                reader.setAutoDetectImageFormat(false);
                const QImage image = reader.read();
                if (!image.isNull())
                    icon.addPixmap(QPixmap::fromImage(image));
            }
        }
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
