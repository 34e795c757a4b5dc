#include "apps/orvid/dialogs/StaticLink.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QUrl>

CStaticLink::CStaticLink(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    UpdateColour();
}

void CStaticLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    const QString target = m_target.isEmpty() ? text() : m_target;
    if (target.isEmpty() || (beforeOpen && !beforeOpen()))
        return;
    const bool opened = open ? open(target) : QDesktopServices::openUrl(QUrl::fromUserInput(target));
    if (!opened) {
        QApplication::beep();
        return;
    }
    m_visited = true;
    UpdateColour();
}

void CStaticLink::UpdateColour()
{
    // The palette's link colours, which the skin chooses to be read on its own background.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colours.color(m_visited ? QPalette::LinkVisited : QPalette::Link));
    setPalette(colours);
}
