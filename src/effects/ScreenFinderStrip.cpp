#include "effects/ScreenFinderStrip.h"

#include "effects/ScreenCaptureTexts.h"

#include <QPainter>

myToolRightClientScreenCaptureSelectPreview::myToolRightClientScreenCaptureSelectPreview(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("screenCapturePreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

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
        painter.drawImage(rect(), m_frame);
        return;
    }
    const QColor face = palette().color(QPalette::Button);
    painter.fillRect(rect(), QColor(face.red() / 4, face.green() / 4, face.blue() / 4));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, Tr(kPreviewText));
}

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
}

QRect myToolRightClientScreenCaptureSelect::FinderRect() const
{
    return QRect(width() - kMargin - kIconSide, (height() - kIconSide) / 2, kIconSide, kIconSide);
}

void myToolRightClientScreenCaptureSelect::resizeEvent(QResizeEvent*)
{
    const int inset = kMargin / 4;
    m_preview->setGeometry(inset, inset, kPreviewRight - inset, height() - 2 * inset);
}

void myToolRightClientScreenCaptureSelect::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Text));
    const QRect text(kMargin + kPreviewRight, 0, width() - (2 * kMargin + kIconSide) - (kMargin + kPreviewRight),
                     height());
    painter.drawText(text, Qt::AlignCenter | Qt::TextWordWrap, Tr(kFinderHelpText));
    painter.drawPixmap(FinderRect(), FinderIcon(palette().color(QPalette::Text)));
}
