#pragma once

#include "platform/ui/LanguageTexts.h"

#include <QWidget>

#include <functional>

class AlphaButton;
class QMenu;
struct SkinPart;

/// The main window draws its own decoration: a caption at the top, edges on the left, right and bottom. Each part is a
/// child of the main window, made by its `Create`, which is false when the part cannot be made.

/// The caption: the program's icon and title, minimise and close. A press on it drags the window.
class frameCaptionbar : public QWidget {
    Q_OBJECT

public:
    frameCaptionbar();

    bool Create(QWidget& frame);

    /// Opens under the program's icon: what the window's own menu would hold.
    void SetIconMenu(QMenu* menu) { m_iconMenu = menu; }

    void SetTitle(const QString& title);
    const QString& Title() const { return m_title; }
    /// Read at every press of close: while it says so and the window has a tray icon, close hides the window into the
    /// tray instead.
    void SetCloseToTray(std::function<bool()> closeToTray) { m_closeToTray = std::move(closeToTray); }

    AlphaButton* CloseButton() const { return m_close; }
    AlphaButton* MinimizeButton() const { return m_minimize; }

    QSize sizeHint() const override;

Q_SIGNALS:
    /// The minimise button was pressed; the window minimises right after.
    void MinimiseClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void OnClose();
    void PlaceButtons();
    QRect IconRect() const;

    QString m_title;
    std::function<bool()> m_closeToTray;
    AlphaButton* m_minimize = nullptr;
    AlphaButton* m_close = nullptr;
    LanguageTexts m_texts{*this};
    QRect m_minimizePos;
    QRect m_closePos;
    QRect m_iconPos;
    QRect m_textPos;
    QImage m_icon;
    QMenu* m_iconMenu = nullptr;
};

/// An edge of the window: a skin picture stretched along it. A press on it drags the window.
class frameEdge : public QWidget {
    Q_OBJECT

public:
    enum class Side { Left, Right, Bottom };

    explicit frameEdge(Side side);

    bool Create(QWidget& frame);
    /// The edge's thickness: its picture's, or a thin line without one.
    int Thickness() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const SkinPart& Part() const;

    const Side m_side;
};

class frameLeftbar : public frameEdge {
    Q_OBJECT
public:
    frameLeftbar() : frameEdge(Side::Left) {}
};

class frameRightbar : public frameEdge {
    Q_OBJECT
public:
    frameRightbar() : frameEdge(Side::Right) {}
};

class frameBottom : public frameEdge {
    Q_OBJECT
public:
    frameBottom() : frameEdge(Side::Bottom) {}
};
