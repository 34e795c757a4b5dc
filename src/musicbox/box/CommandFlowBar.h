#pragma once

// A bar of command buttons in one row. The buttons that its width does not hold go, in their order, into the menu of
// a button at its right end, so that a narrow pane still reaches every command.

#include <QWidget>

#include <vector>

class QToolButton;

class CommandFlowBar : public QWidget {
    Q_OBJECT

public:
    explicit CommandFlowBar(QWidget* parent);

    /// The bar takes the button; a separator starts a new group, drawn as a gap.
    void AddButton(QToolButton& button);
    void AddSeparator();
    /// The bar's height: one row of its tallest button, whatever its width.
    int RowHeight() const;
    /// The button with this command, or null. It may stand in the menu rather than on the bar, and is hidden then.
    QToolButton* Button(int command) const;
    /// The button that opens the menu of what the bar does not hold; hidden while it holds everything.
    QToolButton& MoreButton() const { return *m_more; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// Places the buttons that the width holds, and hides the rest.
    void Layout(int width);
    void FillMoreMenu();

    std::vector<QToolButton*> m_buttons;
    std::vector<bool> m_groupStarts;
    bool m_nextStartsGroup = false;
    QToolButton* m_more = nullptr;
};
