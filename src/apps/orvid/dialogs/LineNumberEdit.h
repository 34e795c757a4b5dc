#pragma once

// A multi-line edit with a column of line numbers on its left; a click on a number selects that line.

#include <QPlainTextEdit>

class CLineNumberEdit;

/// The number column. It draws the numbers from `first` up to, not including, `last`.
class CLineNumberStatic : public QWidget {
public:
    explicit CLineNumberStatic(CLineNumberEdit& edit);

    void SetColours(QColor text, QColor background);
    void SetFormat(const QString& format) { m_format = format; }
    void SetTopOffset(int pixels) { m_topOffset = pixels; }
    void SetLines(int first, int last);
    int First() const { return m_first; }
    int Last() const { return m_last; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CLineNumberEdit& m_edit;
    QColor m_text;
    QColor m_background;
    QString m_format = QStringLiteral("%05i");
    int m_topOffset = 0;
    int m_first = 0;
    int m_last = 0;
};

class CLineNumberEdit : public QPlainTextEdit {
public:
    explicit CLineNumberEdit(QWidget* parent = nullptr);

    /// A printf format of one number, such as "%03i".
    void SetLineNumberFormat(const QString& format);
    /// 0 or less: no limit.
    void SetMaximumLine(int maximum);
    CLineNumberStatic& Margin() { return *m_margin; }
    /// Selects the line that stands `row` rows below the top of the visible text, and scrolls the caret to it.
    void SelectRow(int row);
    /// The height of a row and the width of the margin, in pixels.
    int RowHeight() const;
    int MarginWidth() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Layout();
    void Refresh();
    void ChooseColours();

    CLineNumberStatic* m_margin = nullptr;
    QString m_format = QStringLiteral("%03i");
    int m_lineDelta = 1;
    int m_maximumLine = 998;
};
