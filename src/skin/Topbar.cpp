/*
 * Builds the main window's menu bar and paints the skin's strip under it. `Create` puts the bar in
 * the frame, has the command router add the two open items, and hands `m_texts` a setter for each
 * caption. The bar takes its height from the skin's picture.
 */
#include "skin/Topbar.h"

#include "content/ProductContext.h"
#include "platform/ui/CommandRouter.h"
#include "skin/Skin.h"
#include "skin/SkinPaint.h"
#include "skin/SkinTexts.h"
#include "skin/WindowDrag.h"

#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kFallbackHeight = 28;

} // namespace

mdrToolTopbar::mdrToolTopbar() = default;

bool mdrToolTopbar::Create(QWidget& frame, CommandRouter& commands)
{
    setParent(&frame);
    // Keeps the bar inside the window on desktops with a shared menu bar, where neither the skin's
    // picture nor dragging would work.
    setNativeMenuBar(false);
    QFont font = Product().Ui.font;
    font.setPixelSize(13);
    setFont(font);
    m_openMenu = addMenu(Tr(kOpenMenuText));
    m_openDisc = commands.AddMenuItem(*m_openMenu, Command::TopbarOpenDisc, Tr(kOpenDiscTopbarText));
    m_openFile = commands.AddMenuItem(*m_openMenu, Command::TopbarOpenFile, Tr(kOpenFileMenuText));
    m_texts.Set([this](const QString& text) { m_openMenu->setTitle(text); }, kOpenMenuText);
    m_texts.Set([this](const QString& text) { m_openDisc->setText(text); }, kOpenDiscTopbarText);
    m_texts.Set([this](const QString& text) { m_openFile->setText(text); }, kOpenFileMenuText);
    setFixedHeight(GetLayoutHeight());
    show();
    return true;
}

int mdrToolTopbar::GetLayoutHeight() const
{
    const SkinPart& part = Skin().FrameTopbar();
    return part.IsNull() ? kFallbackHeight : part.Height();
}

QSize mdrToolTopbar::sizeHint() const
{
    return QSize(400, GetLayoutHeight());
}

void mdrToolTopbar::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class paints the menus, as a widget
        // takes one active painter at a time.
        QPainter painter(this);
        PaintSkinBitmapStretched(painter, Skin().FrameTopbar(), rect(), Skin().BackgroundColour());
    }
    QMenuBar::paintEvent(event);
}

void mdrToolTopbar::mousePressEvent(QMouseEvent* event)
{
    // A press on a menu, or one that cannot start a drag, such as a right click, goes on to the
    // menu bar.
    if (actionAt(event->position().toPoint()) || !BeginWindowDrag(*this, *event))
        QMenuBar::mousePressEvent(event);
}
