/*
 * Builds the window's own frame from skin pictures: a caption bar with icon, title and two
 * buttons, and edges for the left, right and bottom sides. Create attaches a bar to the frame
 * window, fixes its size from the skin part and shows it; a missing part is replaced by plain
 * sizes and colours. Afterwards the caption places its buttons on each resize. A mouse press on a
 * bar is offered to BeginWindowDrag, apart from a left click on the caption's icon when there is a
 * menu for it.
 */
#include "skin/FrameBars.h"

#include "content/ProductContext.h"
#include "skin/AlphaButton.h"
#include "skin/Skin.h"
#include "skin/SkinFile.h"
#include "skin/SkinPaint.h"
#include "skin/SkinTexts.h"
#include "skin/WindowDrag.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSystemTrayIcon>

namespace {

constexpr int kFallbackCaptionHeight = 30;
constexpr int kFallbackEdge = 2;
const QString kCaptionSection = QStringLiteral("Window.FrameCaption");

} // namespace

frameCaptionbar::frameCaptionbar() = default;

bool frameCaptionbar::Create(QWidget& frame)
{
    setParent(&frame);
    // Tells Qt that paintEvent covers the whole bar, so the background is not erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QString skin = Skin().SkinPath();
    SkinButton minimize = LoadSkinButton(*this, Tr(kMinimizeText), false, skin, "FrameCaption.MinButton");
    SkinButton close = LoadSkinButton(*this, Tr(kCloseText), false, skin, "FrameCaption.CloseButton");
    m_minimize = minimize.button;
    m_close = close.button;
    m_minimizePos = minimize.imagePos;
    m_closePos = close.imagePos;
    m_texts.Set([this](const QString& text) { m_minimize->setToolTip(text); }, kMinimizeText);
    m_texts.Set([this](const QString& text) { m_close->setToolTip(text); }, kCloseText);
    // Without a picture the button would be blank, so it gets a character as its caption.
    if (!m_minimize->HasImages())
        m_minimize->setText(QStringLiteral("–"));
    if (!m_close->HasImages())
        m_close->setText(QStringLiteral("×"));
    m_iconPos = ReadSkinRect(skin, kCaptionSection, "IconPos");
    m_textPos = ReadSkinRect(skin, kCaptionSection, "TextPos");
    m_icon = LoadSkinBitmap(skin, kCaptionSection, "Icon");
    // The signal goes out before the window is minimised, so directly connected listeners still
    // run with it in its former state.
    connect(m_minimize, &QAbstractButton::clicked, this, [this] {
        Q_EMIT MinimiseClicked();
        window()->showMinimized();
    });
    connect(m_close, &QAbstractButton::clicked, this, &frameCaptionbar::OnClose);
    // Comes after both buttons exist, because a resize runs PlaceButtons, which uses both
    // pointers.
    setFixedHeight(sizeHint().height());
    show();
    return true;
}

QSize frameCaptionbar::sizeHint() const
{
    const SkinPart& part = Skin().FrameCaption();
    return QSize(part.IsNull() ? 400 : part.Width(), part.IsNull() ? kFallbackCaptionHeight : part.Height());
}

void frameCaptionbar::SetTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    update();
}

void frameCaptionbar::OnClose()
{
    // Without a tray icon to bring it back, a hidden window would be lost: then close means close.
    const auto icons = window()->findChildren<QSystemTrayIcon*>();
    // Only a visible icon that is a descendant of the window counts; one owned elsewhere is not
    // found.
    const bool inTray =
        std::any_of(icons.begin(), icons.end(), [](const QSystemTrayIcon* icon) { return icon->isVisible(); });
    // Hides only when the callback is set, it answers yes and an icon is visible; in the other
    // cases the window gets a normal close.
    if (m_closeToTray && m_closeToTray() && inTray)
        window()->hide();
    else
        window()->close();
}

void frameCaptionbar::PlaceButtons()
{
    const SkinPart& part = Skin().FrameCaption();
    const auto place = [&](AlphaButton* button, const QRect& pos, int fromRight) {
        // Needs both the skin part and a position read from the skin, since the position is mapped
        // from the part's size to the present width.
        if (!part.IsNull() && !pos.isEmpty())
            GetBarClientRect(*button, pos, part, width());
        else
            button->setGeometry(width() - fromRight, 3, height() - 6, height() - 6);
    };
    // Distances from the right edge for the plain layout: in a bar 30 high the buttons are 24
    // square, starting 60 and 30 pixels from the right.
    place(m_minimize, m_minimizePos, 2 * height());
    place(m_close, m_closePos, height());
}

void frameCaptionbar::resizeEvent(QResizeEvent*)
{
    PlaceButtons();
}

void frameCaptionbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const CSkin& skin = Skin();
    const SkinPart& part = skin.FrameCaption();
    PaintSkinBitmapStretched(painter, part, rect(), skin.BackgroundColour());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    int textLeft = 10;
    if (!m_icon.isNull()) {
        const QRect iconAt = IconRect();
        painter.drawImage(iconAt, m_icon);
        textLeft = iconAt.x() + iconAt.width() + 8;
    }
    // The default room leaves two bar heights free on the right for the buttons: 400 wide, 30 high
    // and no icon gives 400 - 10 - 60 = 330 pixels.
    QRect textAt = m_textPos.isEmpty() ? QRect(textLeft, 0, width() - textLeft - 2 * height(), height())
                                       : MapBarRect(m_textPos, part, width());
    QFont font = Product().Ui.font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(skin.TextColour());
    // Elided to the same width that it is drawn in, so a long title ends in dots instead of being
    // cut.
    painter.drawText(textAt, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_title, Qt::ElideRight, textAt.width()));
}

QRect frameCaptionbar::IconRect() const
{
    // Used for both painting and the click test, so the place that opens the menu is where the
    // icon is drawn.
    return m_iconPos.isEmpty() ? QRect(8, (height() - 20) / 2, 20, 20) : m_iconPos;
}

void frameCaptionbar::mousePressEvent(QMouseEvent* event)
{
    if (m_iconMenu && event->button() == Qt::LeftButton && IconRect().contains(event->position().toPoint())) {
        // Opens at the bar's lower left corner and returns at once, so the same press does not
        // also start a window drag.
        m_iconMenu->popup(mapToGlobal(QPoint(0, height())));
        return;
    }
    if (!BeginWindowDrag(*this, *event))
        QWidget::mousePressEvent(event);
}

frameEdge::frameEdge(Side side) : m_side(side) {}

const SkinPart& frameEdge::Part() const
{
    switch (m_side) {
    case Side::Left:
        return Skin().FrameLeft();
    case Side::Right:
        return Skin().FrameRight();
    case Side::Bottom:
        break;
    }
    // The bottom edge leaves the switch and ends here, which gives the function a return on every
    // path.
    return Skin().FrameBottom();
}

bool frameEdge::Create(QWidget& frame)
{
    setParent(&frame);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Only the thickness is fixed; the length stays free for the frame's layout to set.
    if (m_side == Side::Bottom)
        setFixedHeight(Thickness());
    else
        setFixedWidth(Thickness());
    show();
    return true;
}

int frameEdge::Thickness() const
{
    const SkinPart& part = Part();
    if (part.IsNull())
        return kFallbackEdge;
    return m_side == Side::Bottom ? part.Height() : part.Width();
}

QSize frameEdge::sizeHint() const
{
    // The 100 is only a nominal length, as the thickness is the side that matters.
    return m_side == Side::Bottom ? QSize(100, Thickness()) : QSize(Thickness(), 100);
}

void frameEdge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const SkinPart& part = Part();
    if (part.IsNull()) {
        painter.fillRect(rect(), Skin().BackgroundColour());
        return;
    }
    if (m_side == Side::Bottom) {
        PaintSkinBitmapStretched(painter, part, rect());
        return;
    }
    // The side pictures are scaled to the edge's full height, while the bottom one goes through
    // the skin's stretching helper.
    painter.drawImage(rect(), part.image);
}

void frameEdge::mousePressEvent(QMouseEvent* event)
{
    // A press that starts no drag goes on to the default handling.
    if (!BeginWindowDrag(*this, *event))
        QWidget::mousePressEvent(event);
}
