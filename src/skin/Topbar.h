#pragma once

#include "platform/ui/LanguageTexts.h"

#include <QMenuBar>

class CommandRouter;
class QMenu;

/// The bar under the caption that carries the main window's menus, drawn over the skin's picture. It is the main
/// window's menu bar: its first menu opens files, and the window's own menus follow it. A press where no
/// menu is drags the window.
class mdrToolTopbar : public QMenuBar {
    Q_OBJECT

public:
    mdrToolTopbar();

    /// `commands` runs the menus' commands and must outlive the bar.
    bool Create(QWidget& frame, CommandRouter& commands);

    /// The bar's height for the desktop's width.
    int GetLayoutHeight() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QMenu* m_openMenu = nullptr;
    QAction* m_openDisc = nullptr;
    QAction* m_openFile = nullptr;
    LanguageTexts m_texts{*this};
};
