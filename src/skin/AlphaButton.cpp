/*
 * Draws a button from up to four state pictures, or as a plain rounded shape when there is no
 * normal picture. `SetImages` fills the gaps between the pictures once, so that painting just
 * picks one by the enabled, pressed, checked and hover state. `LoadSkinButton` builds such a
 * button from a skin section and returns it with its rectangles, leaving it to the caller to place
 * it.
 */
#include "skin/AlphaButton.h"

#include "content/ProductContext.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"

#include <QPainter>
#include <QPainterPath>

AlphaButton::AlphaButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void AlphaButton::LoadImages(const QImage& strip)
{
    if (strip.isNull()) {
        SetImages({}, {}, {}, {});
        return;
    }
    // The division rounds down: a strip 203 pixels wide gives frames of 50, and its last 3 columns
    // go unused.
    const int width = strip.width() / 4;
    const auto frame = [&](int i) { return strip.copy(i * width, 0, width, strip.height()); };
    SetImages(frame(0), frame(1), frame(2), frame(3));
}

void AlphaButton::SetImages(const QImage& normal, const QImage& hover, const QImage& down, const QImage& disabled)
{
    m_normal = normal;
    m_hover = hover.isNull() ? normal : hover;
    // This relies on `m_hover` being settled already: with neither a hover nor a pressed picture,
    // the pressed look is the normal one. The disabled look skips both and falls back on the
    // normal picture.
    m_down = down.isNull() ? m_hover : down;
    m_disabled = disabled.isNull() ? normal : disabled;
    // The size hint follows the normal picture, so layouts have to ask for it again.
    updateGeometry();
    update();
}

QSize AlphaButton::sizeHint() const
{
    if (!m_normal.isNull())
        return m_normal.size();
    return QSize(fontMetrics().horizontalAdvance(text()) + 16, fontMetrics().height() + 10);
}

void AlphaButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void AlphaButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

const QImage& AlphaButton::ImageOfState() const
{
    // The order decides: disabled wins over pressed, and pressed over hover. A checked button
    // keeps its pressed look under the mouse.
    if (!isEnabled())
        return m_disabled;
    if (isDown() || isChecked())
        return m_down;
    return m_hovered ? m_hover : m_normal;
}

void AlphaButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_normal.isNull()) {
        const QImage& image = ImageOfState();
        // The picture is scaled to fit and centred, never distorted. A 40x20 picture in a 100x30
        // button becomes 60x30 and starts at x = 20.
        const QSize size = image.size().scaled(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.drawImage(target, image);
        if (!text().isEmpty()) {
            painter.setPen(isEnabled() ? palette().color(QPalette::ButtonText) : palette().color(QPalette::Mid));
            painter.drawText(rect(), Qt::AlignCenter, text());
        }
        return;
    }
    // No picture: a plain button in the skin's colours.
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Skin().AccentColour();
    QColor fill = isDown() || isChecked() ? accent.darker(130) : m_hovered ? accent : accent.darker(160);
    if (!isEnabled())
        fill = QColor(80, 82, 92);
    QPainterPath path;
    // The inset of one pixel keeps the smoothed edge inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
    painter.fillPath(path, fill);
    painter.setPen(isEnabled() ? QColor(255, 255, 255) : QColor(150, 152, 160));
    // A button without a caption shows the first character of its tip, so it can still be told
    // from others.
    const QString label = text().isEmpty() ? toolTip().left(1) : text();
    painter.drawText(rect(), Qt::AlignCenter, label);
}

SkinButton LoadSkinButton(QWidget& parent, const QString& text, bool textIsCaption, const QString& skinFile,
                          const QString& section, bool visible, bool enabled)
{
    SkinButton made;
    // The parent owns the button and deletes it; `made` only points to it.
    made.button = new AlphaButton(&parent);
    made.button->SetImages(
        LoadSkinBitmap(skinFile, section, "ImageNormal"), LoadSkinBitmap(skinFile, section, "ImageActive"),
        LoadSkinBitmap(skinFile, section, "ImageDown"), LoadSkinBitmap(skinFile, section, "ImageGray"));
    if (textIsCaption)
        made.button->setText(text);
    else
        made.button->setToolTip(text);
    made.button->setFont(Product().Ui.font);
    made.imagePos = ReadSkinRect(skinFile, section, "ImagePos");
    made.textPos = ReadSkinRect(skinFile, section, "TextPos");
    if (made.button->HasImages() && !made.imagePos.isEmpty()) {
        const QSize size = made.button->NormalImage().size();
        const QRect pos = made.imagePos;
        // An "ImagePos" at (10, 10) of 60x40 with a 40x20 picture becomes (20, 20) of 40x20. A
        // picture larger than the rectangle sticks out evenly on both sides. Without a picture the
        // rectangle stays as read.
        made.imagePos = QRect(
            QPoint(pos.x() + (pos.width() - size.width()) / 2, pos.y() + (pos.height() - size.height()) / 2), size);
    }
    made.button->setEnabled(enabled);
    made.button->setVisible(visible);
    return made;
}
