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

/// Menus in the skin's colours over its picture; popups keep one dark, legible look.
QString MenuStyle(const CSkin& skin)
{
    const QString text = skin.TextColour().name();
    const QString accent = skin.AccentColour().name();
    const QString back = skin.BackgroundColour().name();
    return QStringLiteral("QMenuBar { background: transparent; color: %1; padding: 2px 4px; }"
                          "QMenuBar::item { background: transparent; padding: 4px 10px; border-radius: 4px; }"
                          "QMenuBar::item:selected { background: %2; color: white; }"
                          "QMenuBar::item:pressed { background: %2; color: white; }"
                          "QMenu { background: %3; color: %1; border: 1px solid #3a3d4a; padding: 4px; }"
                          "QMenu::item { padding: 5px 24px 5px 22px; border-radius: 3px; }"
                          "QMenu::item:selected { background: %2; color: white; }"
                          "QMenu::item:disabled { color: #6b6e7c; }"
                          "QMenu::separator { height: 1px; background: #3a3d4a; margin: 4px 6px; }")
        .arg(text, accent, back);
}

} // namespace

mdrToolTopbar::mdrToolTopbar() = default;

bool mdrToolTopbar::Create(QWidget& frame, CommandRouter& commands)
{
    setParent(&frame);
    setNativeMenuBar(false);
    setStyleSheet(MenuStyle(Skin()));
    QFont font = Product().Ui.font;
    font.setPixelSize(13);
    setFont(font);
    m_openMenu = addMenu(Tr(kOpenMenuText));
    commands.AddMenuItem(*m_openMenu, Command::TopbarOpenFile, Tr(kOpenFileMenuText));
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
        QPainter painter(this);
        PaintSkinBitmapStretched(painter, Skin().FrameTopbar(), rect(), Skin().BackgroundColour());
    }
    QMenuBar::paintEvent(event);
}

void mdrToolTopbar::mousePressEvent(QMouseEvent* event)
{
    if (actionAt(event->position().toPoint()) || !BeginWindowDrag(*this, *event))
        QMenuBar::mousePressEvent(event);
}
