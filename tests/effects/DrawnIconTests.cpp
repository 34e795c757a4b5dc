/*
 * Checks that an icon made from a paint callback runs it only when a picture is first asked for,
 * and that later sizes, modes and copies reuse that picture.
 */
#include "effects/DrawnIcons.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

TEST(DrawnIcon, PaintsOnceAsItIsFirstNeededAndGreysTheDisabledState)
{
    int argc = 0;
    QApplication application(argc, nullptr);
    int paints = 0;
    const QIcon icon = DrawnIcon([&paints, colour = QColor(Qt::red)](QPainter& painter) {
        ++paints;
        painter.fillRect(QRect(0, 0, 32, 32), colour);
    });
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(paints, 0) << "nothing is painted before the icon is needed";

    const QImage normal = icon.pixmap(16, 16).toImage();
    EXPECT_EQ(normal.size(), QSize(16, 16));
    EXPECT_EQ(normal.pixelColor(8, 8), QColor(Qt::red));
    // The picture is painted at 32 by 32, so a request for 64 by 64 is answered with the smaller
    // size.
    EXPECT_EQ(icon.actualSize(QSize(64, 64)), QSize(32, 32));
    const QImage disabled = icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    EXPECT_NE(disabled.pixelColor(8, 8), QColor(Qt::red));
    const QIcon copy = icon;
    copy.pixmap(24, 24);
    EXPECT_EQ(paints, 1);

    // A disabled look of its own, as a dark bar gives its glyphs, replaces the toolkit's.
    QIcon dimmed = icon;
    QPixmap blue(32, 32);
    blue.fill(Qt::blue);
    // QIcon shares its data between copies until one is changed; this call detaches dimmed, so
    // icon keeps its grey look.
    dimmed.addPixmap(blue, QIcon::Disabled);
    EXPECT_EQ(dimmed.pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixelColor(8, 8), QColor(Qt::blue));
    EXPECT_EQ(dimmed.pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));
    EXPECT_EQ(icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixelColor(8, 8), disabled.pixelColor(8, 8))
        << "the icon it was copied from keeps its own";
}
