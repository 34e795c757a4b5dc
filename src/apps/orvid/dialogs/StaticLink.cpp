/*
 * A left press picks the target, asks beforeOpen, and then opens the target through the open hook
 * or the desktop. Success marks the link as visited for the rest of the widget's life.
 */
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
    // An empty target ends the click before beforeOpen is asked, so the hook runs only when there
    // is something to open.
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

void CStaticLink::showEvent(QShowEvent* event)
{
    // The parent's palette may have changed since the constructor chose the colours, so they are
    // worked out again at each showing.
    UpdateColour();
    QLabel::showEvent(event);
}

void CStaticLink::UpdateColour()
{
    // On a dark background the usual blue and purple of links cannot be read: lighter ones stand for them there.
    const bool dark = parentWidget() && parentWidget()->palette().color(QPalette::Window).lightness() < 128;
    const QColor unvisited = dark ? QColor(0x7a, 0xbc, 0xff) : QColor(0, 0, 255);
    const QColor visited = dark ? QColor(0xd0, 0x9c, 0xff) : QColor(128, 0, 128);
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, m_visited ? visited : unvisited);
    setPalette(colours);
}
