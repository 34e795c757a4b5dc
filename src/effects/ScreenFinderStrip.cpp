/*
 * Paints the strip for picking a window: a preview on the left, the finder icon on the right, and
 * a help text between or under them. Both widgets let the mouse through, so the pane below handles
 * the drag. `TextRect` alone decides where the text goes, and the height, the painting and the
 * `drawnTextRect` property all follow from it.
 */
#include "effects/ScreenFinderStrip.h"

#include "effects/ScreenCaptureTexts.h"

#include <QPainter>

myToolRightClientScreenCaptureSelectPreview::myToolRightClientScreenCaptureSelectPreview(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screenCapturePreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Keeps the new frame and hands back the one it replaces. A null frame is ignored: the old one
// stays on show and a null image is returned.
QImage myToolRightClientScreenCaptureSelectPreview::SetBitmap(QImage frame)
{
    if (frame.isNull())
        return {};
    QImage previous = std::exchange(m_frame, std::move(frame));
    update();
    return previous;
}

void myToolRightClientScreenCaptureSelectPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_frame.isNull()) {
        // Stretches the frame to the whole widget, whatever its proportions.
        painter.drawImage(rect(), m_frame);
        return;
    }
    const QColor face = palette().color(QPalette::Button);
    // A quarter of the button colour's brightness, 240 becoming 60, sets off the white text.
    painter.fillRect(rect(), QColor(face.red() / 4, face.green() / 4, face.blue() / 4));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, Tr(kPreviewText));
}

// A circle of radius 11 around (16, 16) with a cross through it. The coordinates are fixed and do
// not scale with `kIconSide`.
QPixmap FinderIcon(const QColor& line)
{
    QPixmap icon(myToolRightClientScreenCaptureSelect::kIconSide, myToolRightClientScreenCaptureSelect::kIconSide);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(line, 2));
    painter.drawEllipse(QRectF(5, 5, 22, 22));
    painter.drawLine(QPointF(16, 1), QPointF(16, 31));
    painter.drawLine(QPointF(1, 16), QPointF(31, 16));
    return icon;
}

myToolRightClientScreenCaptureSelect::myToolRightClientScreenCaptureSelect(QWidget* parent)
    : QWidget(parent), m_preview(new myToolRightClientScreenCaptureSelectPreview(this))
{
    setObjectName(QStringLiteral("screenCaptureSelect"));
    // The pane picks windows: its clicks fall through.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    SetText(Tr(kFinderHelpText));
}

void myToolRightClientScreenCaptureSelect::SetText(const QString& text)
{
    // Set before `TextRect` is called, which measures `m_text`. The new text may need another
    // height, hence `updateGeometry`.
    m_text = text;
    setProperty("drawnText", text);
    setProperty("drawnTextRect", TextRect(width()));
    updateGeometry();
    update();
}

namespace {

/// Narrower than this between the preview and the finder, the text goes under them.
constexpr int kNarrowestText = 160;
// In percent of the widget's font: 10 points become 8.5.
constexpr int kTextScale = 85;

} // namespace

QFont myToolRightClientScreenCaptureSelect::TextFont() const
{
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * kTextScale / 100);
    return small;
}

QRect myToolRightClientScreenCaptureSelect::TextRect(int width) const
{
    // Leaves one margin after the preview and one before the icon.
    const QRect between(kMargin + kPreviewRight, 0, width - (2 * kMargin + kIconSide) - (kMargin + kPreviewRight),
                        kHeight);
    if (between.width() >= kNarrowestText)
        return between;
    const QRect below(kMargin, kHeight, width - 2 * kMargin, 0);
    // The extra 1000 pixels of height give the wrapped lines room to be measured; only the
    // resulting height is used.
    const QRect needed =
        QFontMetrics(TextFont())
            .boundingRect(below.adjusted(0, 0, 0, 1000), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_text);
    return QRect(below.left(), below.top(), below.width(), needed.height() + kMargin / 2);
}

// Text between the two ends exactly at `kHeight`; text under them adds its own height.
int myToolRightClientScreenCaptureSelect::heightForWidth(int width) const
{
    return std::max(kHeight, TextRect(width).bottom() + 1);
}

// Centred in `kHeight`, not in the widget's height, so the icon stays beside the preview when the
// text goes under them.
QRect myToolRightClientScreenCaptureSelect::FinderRect() const
{
    return QRect(width() - kMargin - kIconSide, (kHeight - kIconSide) / 2, kIconSide, kIconSide);
}

void myToolRightClientScreenCaptureSelect::resizeEvent(QResizeEvent*)
{
    // The preview's right edge stays at `kPreviewRight`, from which `TextRect` counts.
    const int inset = kMargin / 4;
    m_preview->setGeometry(inset, inset, kPreviewRight - inset, kHeight - 2 * inset);
    setProperty("drawnTextRect", TextRect(width()));
}

void myToolRightClientScreenCaptureSelect::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    // Must be the font that `TextRect` measures with, or the wrapped lines may not fit.
    painter.setFont(TextFont());
    painter.drawText(TextRect(width()), Qt::AlignCenter | Qt::TextWordWrap, m_text);
    painter.drawPixmap(FinderRect(), FinderIcon(palette().color(QPalette::Text)));
}
