#pragma once

#include <QWidget>

class CommandRouter;
class QMenu;
class QMenuBar;

/// The bar under the caption that carries the main window's menus. Its first menu opens files and discs; the main
/// window adds its own menus after it, through `MenuBar`.
class mdrToolTopbar : public QWidget {
    Q_OBJECT

public:
    mdrToolTopbar();

    /// `commands` runs the menus' commands and must outlive the bar.
    bool Create(QWidget& frame, CommandRouter& commands);

    QMenuBar& MenuBar() const { return *m_menuBar; }
    QMenu& OpenMenu() const { return *m_openMenu; }

    /// The bar's height for the desktop's width.
    int GetLayoutHeight() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QMenuBar* m_menuBar = nullptr;
    QMenu* m_openMenu = nullptr;
};
