#pragma once

#include <QLabel>

#include <functional>

/// A text that opens its target, a web address or a file, when clicked: underlined, with a hand cursor, and in the
/// visited colour once a click opened it.
class CStaticLink : public QLabel {
    Q_OBJECT

public:
    explicit CStaticLink(const QString& text, QWidget* parent = nullptr);

    /// Empty: the text itself is opened.
    void SetTarget(const QString& target) { m_target = target; }
    QString Target() const { return m_target; }
    bool Visited() const { return m_visited; }

    /// Runs before the target opens; false stops the click there.
    std::function<bool()> beforeOpen;
    /// Opens the address; by default the desktop's handler of it. False when it could not be opened.
    std::function<bool(const QString&)> open;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void UpdateColour();

    QString m_target;
    bool m_visited = false;
};
