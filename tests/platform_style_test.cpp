// SPDX-License-Identifier: MIT
// The application's style draws as the toolkit's own: the icons it reads
// itself are the same pixels at every size, mode, direction and ratio, and
// making a menu bar loads no image format plugin.
#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

// The image format plugins mapped into this process.
std::set<std::string> ImagePlugins()
{
    std::set<std::string> found;
    // One line per mapping. If the file cannot be opened, the loop below never runs and the set
    // comes back empty.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // Only the text from the marker to the end of the line is kept. The address range in front
        // differs for each mapping, so a plugin mapped in several pieces still makes one entry.
        const auto at = line.find("/imageformats/");
        if (at != std::string::npos)
            found.insert(line.substr(at));
    }
    return found;
}

TEST(AppStyle, AMenuBarLoadsNoImagePluginAndItsIconsAreTheToolkitsPixels)
{
    ASSERT_TRUE(qobject_cast<QProxyStyle*>(QApplication::style()));  // ours, over the toolkit's
    // Read before the bar exists, so plugins that were already mapped do not count against it.
    const std::set<std::string> before = ImagePlugins();
    {
        // The bar is gone again at the end of this block. The second reading comes before the icon
        // comparisons, so nothing they load can affect it.
        auto bar = std::make_unique<QMenuBar>();
        bar->addMenu(QStringLiteral("File"));
    }
    EXPECT_EQ(ImagePlugins(), before);

    // The toolkit's own style, read as it reads its icons.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("fusion")));
    ASSERT_TRUE(fusion);
    for (QStyle::StandardPixmap which : {QStyle::SP_ToolBarHorizontalExtensionButton,
                                         QStyle::SP_ToolBarVerticalExtensionButton}) {
        for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
            QStyleOption option;
            option.direction = direction;
            // Without an option the style is told no direction, so that case asks the same thing
            // in both passes of the direction loop.
            for (const QStyleOption* given : {static_cast<const QStyleOption*>(nullptr),
                                              static_cast<const QStyleOption*>(&option)}) {
                SCOPED_TRACE("icon " + std::to_string(int(which)) + ", direction "
                             + std::to_string(int(direction)) + (given ? "" : ", no option"));
                const QIcon ours = QApplication::style()->standardIcon(which, given);
                const QIcon theirs = fusion->standardIcon(which, given);
                ASSERT_FALSE(ours.isNull());
                EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
                // Small and odd sizes bring rounding into play: 5 at ratio 1.5 asks for 7.5 device
                // pixels, and both styles must settle on the same picture.
                for (int size : {4, 5, 8, 10, 12, 16, 20, 24, 32, 48}) {
                    for (QIcon::Mode mode :
                         {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
                        for (double ratio : {1.0, 1.5, 2.0}) {
                            const QImage a = ours.pixmap(QSize(size, size), ratio, mode).toImage();
                            const QImage b =
                                theirs.pixmap(QSize(size, size), ratio, mode).toImage();
                            EXPECT_EQ(a, b) << "size " << size << ", mode " << int(mode)
                                            << ", ratio " << ratio;
                            // Two null images compare equal, so equality alone would pass if
                            // neither icon gave a pixmap.
                            EXPECT_FALSE(a.isNull());
                        }
                    }
                }
                // Painted, as a button paints it.
                for (double ratio : {1.0, 2.0}) {
                    QImage a(QSize(40, 40) * ratio, QImage::Format_ARGB32_Premultiplied);
                    // Painter coordinates stay 40 by 40 at either ratio: at 2 the image has 80 by
                    // 80 pixels, and both rectangles below still fit.
                    a.setDevicePixelRatio(ratio);
                    a.fill(Qt::white);
                    const QImage blank = a;
                    QImage b = a;
                    // The painter is destroyed at the end of each pass, so painting has ended
                    // before the images are compared.
                    for (auto [icon, image] : {std::pair{&ours, &a}, std::pair{&theirs, &b}}) {
                        QPainter painter(image);
                        icon->paint(&painter, QRect(0, 0, 16, 16));
                        // Wider than high, so that a square icon has room at its sides and its
                        // alignment shows in the pixels.
                        icon->paint(&painter, QRect(18, 2, 20, 12), Qt::AlignCenter,
                                    QIcon::Disabled);
                    }
                    EXPECT_EQ(a, b) << "painted at ratio " << ratio;
                    // Guards against both icons painting nothing, which would also leave the two
                    // images equal.
                    EXPECT_NE(a, blank);
                }
            }
        }
    }
    // Other icons are the toolkit's own.
    EXPECT_EQ(QApplication::style()->standardIcon(QStyle::SP_DialogOkButton).availableSizes(),
              fusion->standardIcon(QStyle::SP_DialogOkButton).availableSizes());
}

}  // namespace
