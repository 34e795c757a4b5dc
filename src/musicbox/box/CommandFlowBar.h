#pragma once

// A bar of command buttons that wraps into as many rows as its width needs, so that a narrow pane still shows every
// command.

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
    /// The height that shows every button at this width.
    int HeightForWidth(int width) const;
    /// The button with this command, or null.
    QToolButton* Button(int command) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// Places the buttons for the width and gives the height used.
    int Layout(int width, bool move) const;

    std::vector<QToolButton*> m_buttons;
    std::vector<bool> m_groupStarts;
    bool m_nextStartsGroup = false;
};
