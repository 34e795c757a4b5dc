#pragma once

#include <QWidget>

#include <functional>

/// Stands in the task view for a pane that is dear to build and not shown as the window first appears: the pane is
/// built, filling this widget, when this first shows or when it is first asked for.
class DeferredPane : public QWidget {
public:
    /// `make` builds the pane as a child of the widget that it is given; `built` then connects it.
    DeferredPane(QWidget* parent, std::function<QWidget*(QWidget& host)> make, std::function<void(QWidget&)> built);

    /// Builds the pane if it is not built yet.
    QWidget& Pane();
    /// Null until the pane is built.
    QWidget* BuiltPane() const { return m_pane; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<QWidget*(QWidget& host)> m_make;
    std::function<void(QWidget&)> m_built;
    QWidget* m_pane = nullptr;
};

/// The typed face of a deferred pane.
template <class PaneType>
class DeferredPaneOf : public DeferredPane {
public:
    template <class Make, class Built>
    DeferredPaneOf(QWidget* parent, Make make, Built built)
        : DeferredPane(
              parent, [make = std::move(make)](QWidget& host) -> QWidget* { return make(host); },
              [built = std::move(built)](QWidget& pane) { built(static_cast<PaneType&>(pane)); })
    {}

    PaneType& Get() { return static_cast<PaneType&>(Pane()); }
    PaneType* IfBuilt() const { return static_cast<PaneType*>(BuiltPane()); }
};
