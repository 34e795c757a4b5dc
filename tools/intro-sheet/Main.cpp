// Renders the song intros, the stage, the fire and the preview's frame effects frame by frame into contact sheets, to
// look at them side by side:
//   intro-sheet OUT_FOLDER [TITLE SINGER]

#include "content/frames/FireRoutine.h"
#include "content/frames/FrameEffects.h"
#include "karaoke/IntroRenderer.h"
#include "karaoke/SceneOverlay.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <vector>

namespace {

// Draws each cell of three contact sheets in a TestFrame of its own, lets one renderer work on
// that frame in memory, then turns it upright with Image() and paints it into the sheet with a
// label. main writes the song intros first, then the stage with the fires below it, and last the
// sheet that FrameEffectSheet returns. The overlay, the fires and each effect's object live across
// the columns of their row, so their cells must be drawn from left to right.
constexpr QSize kCell{320, 180};

/// A frame as the preview has it: 32-bit, bottom row first, with a picture to draw over.
struct TestFrame {
    std::vector<uint8_t> bytes;
    Frame frame;
    // The frame is made from the address of `bytes`, so `bytes` must keep its size for as long as
    // the frame is in use. A copied TestFrame would still refer to the first one's pixels.
    explicit TestFrame(QSize size) : bytes(size_t(size.width()) * size.height() * 4)
    {
        frame = Frame::Packed(bytes.data(), size);
        // This QImage wraps the buffer without copying it, so the painter writes straight into the
        // frame's memory. Row 0 here is the bottom row of the finished picture.
        QImage image(bytes.data(), size.width(), size.height(), frame.pitch, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, size.width(), size.height());
        sky.setColorAt(0, QColor(30, 60, 90));
        sky.setColorAt(1, QColor(70, 30, 60));
        painter.fillRect(image.rect(), sky);
    }
    QImage Image() const
    {
        // mirrored() flips the rows into upright order and returns an image with its own pixels,
        // which may outlive this frame.
        return QImage(bytes.data(), frame.width, frame.height, frame.pitch, QImage::Format_RGB32).mirrored();
    }
};

void Label(QPainter& painter, QRect cell, const QString& text)
{
    painter.setPen(Qt::yellow);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    painter.drawText(cell.adjusted(4, 0, 0, -2), Qt::AlignBottom | Qt::AlignLeft, text);
}

constexpr QSize kEffectCell{480, 270};
constexpr int kEffectRate = 25;

/// A scene for the frame effects at `frame`: a gradient with a grid, a wide bird that flies to and fro and a narrow
/// one that climbs, so that there is motion for the fire dance.
void DrawMovingScene(TestFrame& picture, int frame)
{
    // The size comes from kEffectCell and not from the picture, so the TestFrame must have been
    // made with kEffectCell; a smaller one would be written past its end.
    const QSize size = kEffectCell;
    QImage image(picture.bytes.data(), size.width(), size.height(), picture.frame.pitch, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(30, 60, 110));
    sky.setColorAt(1, QColor(90, 40, 70));
    painter.fillRect(image.rect(), sky);
    painter.setPen(QColor(200, 200, 200, 90));
    for (int x = 0; x < size.width(); x += 40)
        painter.drawLine(x, 0, x, size.height());
    for (int y = 0; y < size.height(); y += 40)
        painter.drawLine(0, y, size.width(), y);
    const int span = size.width() - 90;
    // A position that runs from 0 to span and back. With a span of 390 it repeats after 780: frame
    // 36 gives 252, while frame 72 gives 504, which the ellipse below folds back to 780 - 504 =
    // 276.
    const int along = 7 * frame % (2 * span);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 220, 90));
    painter.drawEllipse(QRect(along < span ? along : 2 * span - along, size.height() / 2 - 60, 90, 45));
    painter.setBrush(QColor(120, 240, 160));
    // The row starts at 270, just outside the buffer, and falls by 5 a frame: frame 24 gives 150.
    // At frame 62 the product reaches 310 and the bar starts again at 270.
    painter.drawRect(QRect(size.width() / 5, size.height() - 5 * frame % (size.height() + 40), 30, 40));
}

/// One row for each of the preview's frame effects, driven as the preview drives them, at frames through their run.
QImage FrameEffectSheet()
{
    // These must rise without repeats: the loop below waits for one entry at a time and ends at
    // the last, so an entry out of order would stall the columns after it.
    const std::vector<int> frames{1, 12, 24, 36, 48, 72, 96, 130};
    QImage sheet(kEffectCell.width() * int(frames.size()), kEffectCell.height() * kFrameEffectCount,
                 QImage::Format_RGB32);
    QPainter painter(&sheet);
    for (int effect = 0; effect < kFrameEffectCount; ++effect) {
        int64_t index = 0;
        // The clock reads `index` by reference, so it moves with the loop below and not with real
        // time: index 25 is exactly 1 second.
        CPreviewFrameEffects effects(
            kEffectRate, [&index] { return double(index) / kEffectRate; }, uint64_t(effect + 1));
        effects.SelectEffect(effect);
        size_t column = 0;
        // Frames that are not shown are drawn and applied as well, so an effect that builds on
        // earlier frames gets an unbroken run from 0.
        for (; index <= frames.back(); ++index) {
            TestFrame frame(kEffectCell);
            DrawMovingScene(frame, int(index));
            effects.Apply(frame.frame, frame.frame, index);
            if (index != frames[column])
                continue;
            const QRect cell(QPoint(int(column) * kEffectCell.width(), effect * kEffectCell.height()), kEffectCell);
            painter.drawImage(cell, frame.Image());
            Label(painter, cell,
                  QStringLiteral("%1 %2  frame %3")
                      .arg(effect)
                      .arg(QString::fromUtf8(kFrameEffectNames[size_t(effect)].english))
                      .arg(index));
            ++column;
        }
    }
    return sheet;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    // Title and singer come as a pair, so a title alone is refused.
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: intro-sheet OUT_FOLDER [TITLE SINGER]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const QString title = argc == 4 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Moon River");
    const QString singer = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("Ann");

    // One row for each effect and variant; columns at times through the intro.
    const std::vector<double> times{0.4, 0.9, 1.8, 3, 5, 7.5, 9.1, 9.7};
    // The loop below indexes this by effect, so it needs an entry for each one up to kEffectCount.
    // The sum, 22, is the number of rows in the sheet.
    const std::vector<int> variants{1, 5, 3, 3, 1, 2, 3, 2, 2};
    int rows = 0;
    for (int count : variants)
        rows += count;
    QImage sheet(kCell.width() * int(times.size()), kCell.height() * rows, QImage::Format_RGB32);
    QPainter painter(&sheet);
    IntroSettings settings;
    settings.lyricFont = QFont(QStringLiteral("DejaVu Sans"));
    settings.lyricFont.setPixelSize(28);
    settings.lyricFont.setBold(true);
    settings.lyricColour = 0x00A0FF; // orange
    int row = 0;
    for (int effect = 0; effect < CMusicBoxEffectRenderer::kEffectCount; ++effect) {
        for (int variant = 0; variant < variants[size_t(effect)]; ++variant, ++row) {
            // A new renderer for each row keeps rows independent. The number is distinct while an
            // effect has at most 10 variants: effect 3, variant 2 gives 32.
            CMusicBoxEffectRenderer renderer(uint32_t(effect * 10 + variant));
            // Effects 7 and 8 are for long texts.
            const QString fedTitle = effect >= 7 ? title + QStringLiteral(" Forever") : title;
            renderer.Feed(fedTitle, singer, kCell, settings);
            renderer.Choose(effect, variant, row % 4);
            for (size_t column = 0; column < times.size(); ++column) {
                TestFrame frame(kCell);
                renderer.Draw(frame.frame, times[column]);
                const QRect cell(QPoint(int(column) * kCell.width(), row * kCell.height()), kCell);
                painter.drawImage(cell, frame.Image());
                Label(painter, cell, QStringLiteral("effect %1.%2  t=%3").arg(effect).arg(variant).arg(times[column]));
            }
        }
    }
    painter.end();
    sheet.save(folder + "/intros.png");

    // The stage through a song of 60 seconds, and two fires.
    const std::vector<int> positions{0, 8750, 10000, 11250, 12500, 30000, 57000, 58250, 59500};
    QImage stage(kCell.width() * int(positions.size()), kCell.height() * 2, QImage::Format_RGB32);
    QPainter stagePainter(&stage);
    CKtvSceneOverlay overlay(25, 7);
    for (size_t column = 0; column < positions.size(); ++column) {
        TestFrame frame(kCell);
        OverlayLevels levels{};
        // Slot 30 carries the position in milliseconds, while the length passed to Draw counts 100
        // ns units: 600000000 of them are 60 seconds.
        levels[30] = float(positions[column]);
        overlay.Draw(frame.frame, levels, true, 600000000);
        const QRect cell(QPoint(int(column) * kCell.width(), 0), kCell);
        stagePainter.drawImage(cell, frame.Image());
        Label(stagePainter, cell, QStringLiteral("stage at %1 ms").arg(positions[column]));
    }
    CFireRoutine fire(0, 0, 10, 0, 140, 60, 3), blueFire(5, 90, 170, 20, 120, 60, 4);
    for (size_t column = 0; column < positions.size(); ++column) {
        TestFrame frame(kCell);
        // Both fires go on from the column before, but the frame is new. Eight steps are drawn
        // over one another in it, so the columns show the fires after 8, 16 and up to 72 steps.
        for (size_t step = 0; step < 8; ++step) {
            fire.Render(frame.frame, kCell.height());
            blueFire.Render(frame.frame, kCell.height());
        }
        const QRect cell(QPoint(int(column) * kCell.width(), kCell.height()), kCell);
        stagePainter.drawImage(cell, frame.Image());
        Label(stagePainter, cell, QStringLiteral("fire after %1 frames").arg((column + 1) * 8));
    }
    stagePainter.end();
    stage.save(folder + "/stage.png");

    FrameEffectSheet().save(folder + "/frame-effects.png");
    return 0;
}
