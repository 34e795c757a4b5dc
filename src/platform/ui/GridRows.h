#pragma once

// Rows for a property grid in a narrow pane, and the fitting of its rows to the pane's width.

#include "platform/ui/PropertyGrid.h"

#include <QLabel>
#include <QPointer>

#include <functional>

class QScrollArea;

/// Shows as much of a text as its width holds, with an ellipsis where it is cut and the whole text in its tool tip, so
/// that a long text asks for no more width than the row has.
class ElidedText : public QLabel {
public:
    ElidedText(QWidget* parent, Qt::TextElideMode mode);

    void SetWhole(const QString& text);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();

    Qt::TextElideMode m_mode;
    QString m_whole;
};

/// A row that only shows a text, such as a recording's path or its status.
class ShownTextItem : public CPropertyGridItem {
public:
    ShownTextItem(QString caption, Qt::TextElideMode mode) : CPropertyGridItem(std::move(caption)), m_mode(mode) {}

protected:
    QWidget* CreateValueWidget(QWidget* parent) override;
    void ShowValue() override;

private:
    Qt::TextElideMode m_mode;
    QPointer<ElidedText> m_text;
};

/// A check item with a small button after the box, under its caption; `pressed` runs when the button is. Without
/// `pressed` the button is disabled.
class CheckWithButton : public CPropertyGridItemBool {
public:
    CheckWithButton(const QString& caption, bool value, QString button, int buttonId, std::function<void()> pressed);

protected:
    QWidget* CreateValueWidget(QWidget* parent) override;

private:
    QString m_button;
    int m_buttonId;
    std::function<void()> m_pressed;
};

/// The caption broken into lines no wider than `width`, at spaces where it can be and inside a word where that alone
/// is too wide.
QString CaptionLines(const QString& caption, const QFont& font, int width);

/// Lays the grid's rows out so that each caption and control shows whole in the caption column's width: captions on
/// as many lines as they need, a list's choice on as many lines as the box's width needs, edits cut; a list or an edit
/// has its whole text in a tool tip. Call it again whenever the grid has made its rows anew.
void FitGridRows(CPropertyGrid& grid);

/// Gives the grid the width of the scroll area's view, and its height unless its rows need more; they then scroll.
void SizeGridInArea(CPropertyGrid& grid, QScrollArea& area);

/// Puts the grid into a frameless scroll area of `parent`'s that scrolls it up and down, so that a pane lower than its
/// rows scrolls them rather than squeeze them over one another. Whenever the grid makes its rows anew (a category
/// opens or closes, an item shows or hides), `remade` runs, when given, and the rows are fitted and the grid sized in
/// the area again. The parent's resize handler calls `SizeGridInArea` itself.
QScrollArea* PutGridInScrollArea(CPropertyGrid& grid, QWidget& parent, std::function<void()> remade = {});
