/*
 * Checks how a group's header button fits its title to the width of the panel: by a smaller font
 * and a cut in the middle, or by a second line. `Header` adds the group, sizes and shows the panel
 * and handles pending events, so the button that it returns is already laid out. Each later resize
 * needs the same handling of events before text, font or tool tip are read.
 */
#include "platform/ui/TaskPanel.h"

#include <QApplication>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class TaskPanel : public testing::Test {
protected:
    /// The header of a group with this title, on a panel of this width as it shows.
    QToolButton& Header(const QString& title, int width)
    {
        m_panel.AddGroup(1, title);
        m_panel.resize(width, 300);
        m_panel.show();
        QApplication::processEvents();
        return *m_panel.findChild<QToolButton*>(QStringLiteral("taskGroupHeader"));
    }

    int m_argumentCount = 0;
    QApplication m_application{m_argumentCount, nullptr};
    CTaskPanel m_panel;
};

TEST_F(TaskPanel, AGroupTitleTooLongEvenInTheSmallestFontLosesItsMiddle)
{
    const QString title = QStringLiteral("Songs that were sung at the harbour festival last summer");
    QToolButton& header = Header(title, 120);
    // Taken from the application and not from the header, whose own font has already been shrunk
    // by now.
    const double base = QApplication::font(&header).pointSizeF();

    // Three quarters of the normal size is the floor: a 10 point font stops at 7.5, and after that
    // the text is cut.
    EXPECT_DOUBLE_EQ(header.font().pointSizeF(), base * 0.75);
    EXPECT_TRUE(header.text().startsWith(QStringLiteral("Son"))) << header.text().toStdString();
    EXPECT_TRUE(header.text().endsWith(QStringLiteral("mer"))) << header.text().toStdString();
    EXPECT_TRUE(header.text().contains(QChar(0x2026))) << header.text().toStdString();
    EXPECT_LE(header.sizeHint().width(), header.width()) << "cut: " << header.text().toStdString();
    EXPECT_EQ(header.toolTip(), title);

    // Room again gives the whole title back.
    m_panel.resize(1000, 300);
    QApplication::processEvents();
    EXPECT_EQ(header.text(), title);
    EXPECT_TRUE(header.toolTip().isEmpty());
}

TEST_F(TaskPanel, AGroupTitleThatOneLineWouldCutTakesTwoAtItsOwnSize)
{
    QToolButton& header = Header(QStringLiteral("Picture in Picture"), 1000);
    const double base = header.font().pointSizeF();
    EXPECT_EQ(header.text(), QStringLiteral("Picture in Picture"));

    // Narrower than the title on one line, wider than its longer half.
    const int oneLine = header.sizeHint().width();
    m_panel.resize(oneLine * 3 / 4, 300);
    QApplication::processEvents();
    EXPECT_EQ(header.text().count(QLatin1Char('\n')), 1) << header.text().toStdString();
    // Turning the break back into a space must give the title again, so the break took the place
    // of a space and nothing was lost.
    EXPECT_EQ(QString(header.text()).replace(QLatin1Char('\n'), QLatin1Char(' ')),
              QStringLiteral("Picture in Picture"));
    EXPECT_DOUBLE_EQ(header.font().pointSizeF(), base);
    EXPECT_FALSE(header.property("shrunk").toBool());
    EXPECT_LE(header.sizeHint().width(), header.width());
}

} // namespace
