// graph-probe's `grab`: the screen capture's frames against ffmpeg's grab of the same display.

#include "support/Fixtures.h"
#include "support/Process.h"
#include "support/XServer.h"

#include <gmock/gmock.h>

#include <QFile>
#include <QRect>

namespace {

constexpr int kPixelBytes = 4;

/// A screen of 1366 x 768 under openbox whose every pixel differs from its neighbours.
class ScreenGrab : public testing::Test {
protected:
    void SetUp() override
    {
        const QString background = ScratchPath("background.png");
        OutputOf({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=1366x768,noise=alls=60:allf=t", "-frames:v", "1", background});
        // It paints the root window and leaves.
        RunProcess({"display", "-window", "root", background});
    }

    /// graph-probe's first frame of the area, and its size as it printed it.
    std::pair<QByteArray, QSize> Probe(QRect area) const
    {
        const QString out = ScratchPath("grab.raw");
        const ProcessResult result = RunProcess({"graph-probe", Address(area), "grab", out});
        EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
        const QList<QByteArray> size = result.output.trimmed().split('x');
        QFile file(out);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return {file.readAll(), size.size() == 2 ? QSize(size[0].toInt(), size[1].toInt()) : QSize()};
    }

    /// ffmpeg's grab of an area that lies on the screen, as BGRA.
    static QByteArray Reference(QRect area)
    {
        const QString out = ScratchPath("reference.raw");
        OutputOf({"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                  QString("%1x%2").arg(area.width()).arg(area.height()), "-i",
                  QString("%1+%2,%3").arg(qEnvironmentVariable("DISPLAY")).arg(area.x()).arg(area.y()), "-frames:v",
                  "1", "-pix_fmt", "bgra", "-f", "rawvideo", out});
        QFile file(out);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    static QString Address(QRect area)
    {
        return QString("screen://%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    }

    XServer m_display;
    ChildProcess m_windowManager{{"openbox"}};
};

/// The pixels of `part` (in the frame's co-ordinates) of a frame `width` wide, without their fourth bytes.
QByteArray Colours(const QByteArray& frame, int width, QRect part)
{
    QByteArray colours;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x)
            colours.append(frame.mid((qsizetype(y) * width + x) * kPixelBytes, 3));
    return colours;
}

} // namespace

TEST_F(ScreenGrab, AnAreaAtOddCoordinatesEqualsTheDisplayServersOwnGrab)
{
    // 333 x 201 is grabbed as 332 x 200.
    const auto [frame, size] = Probe(QRect(101, 77, 333, 201));
    ASSERT_EQ(size, QSize(332, 200));
    ASSERT_EQ(frame.size(), 332 * 200 * kPixelBytes);
    const QByteArray reference = Reference(QRect(101, 77, 332, 200));
    const QRect whole(0, 0, 332, 200);
    EXPECT_EQ(Colours(frame, 332, whole), Colours(reference, 332, whole));
    // Not a screen of one colour.
    EXPECT_GT(QSet<char>(frame.begin(), frame.end()).size(), 200);
}

TEST_F(ScreenGrab, WhatLiesOffTheScreenIsBlackAndTheRestIsTheScreen)
{
    struct Case {
        QRect area;
        QSize size;
        /// The part on the screen, in the frame's co-ordinates.
        QRect onScreen;
    };
    const Case cases[] = {
        {{1301, 703, 111, 91}, {108, 90}, {0, 0, 65, 65}},
        {{-7, -5, 40, 30}, {40, 30}, {7, 5, 33, 25}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(Address(test.area).toStdString());
        const auto [frame, size] = Probe(test.area);
        ASSERT_EQ(size, test.size);
        ASSERT_EQ(frame.size(), size.width() * size.height() * kPixelBytes);
        const QRect screenPart = test.onScreen.translated(test.area.topLeft());
        const QByteArray reference = Reference(screenPart);
        EXPECT_EQ(Colours(frame, size.width(), test.onScreen),
                  Colours(reference, test.onScreen.width(), QRect(QPoint(), test.onScreen.size())));
        int coloured = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (!test.onScreen.contains(x, y) &&
                    Colours(frame, size.width(), QRect(x, y, 1, 1)) != QByteArray(3, 0))
                    ++coloured;
        EXPECT_EQ(coloured, 0);
    }
}

TEST_F(ScreenGrab, SmallSidesGrowTo16AndTheWidthKeepsToFours)
{
    const std::pair<QRect, QSize> cases[] = {
        {{11, 13, 10, 10}, {16, 16}}, {{11, 13, 17, 15}, {16, 16}}, {{11, 13, 23, 19}, {20, 18}}};
    for (const auto& [area, size] : cases)
        EXPECT_EQ(Probe(area).second, size) << Address(area).toStdString();
}
