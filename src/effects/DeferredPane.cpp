/*
 * Builds the pane once, on the first show or the first call of Pane(), and keeps it as large as
 * this widget.
 */
#include "effects/DeferredPane.h"

DeferredPane::DeferredPane(QWidget* parent, std::function<QWidget*(QWidget& host)> make,
                           std::function<void(QWidget&)> built)
    : QWidget(parent), m_make(std::move(make)), m_built(std::move(built))
{}

QWidget& DeferredPane::Pane()
{
    if (!m_pane) {
        m_pane = m_make(*this);
        m_pane->setGeometry(rect());
        m_pane->show();
        // Runs after m_pane is set, so a call of Pane() from inside it does not build a second
        // pane.
        if (m_built)
            m_built(*m_pane);
    }
    return *m_pane;
}

void DeferredPane::showEvent(QShowEvent* event)
{
    Pane();
    QWidget::showEvent(event);
}

void DeferredPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_pane)
        m_pane->setGeometry(rect());
}
