#pragma once

// The program's widget trace (MELODRA_WIDGET_TRACE), as the tools that judge the program from outside read it: each
// visible window, and each control, item or drawn text in it with its place on the screen.

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

#include <vector>

/// A top-level window that the trace lists; `index` is the number that its elements give as their `window`.
struct TracedWindow {
    int index = 0;
    QRect rect;
    bool modal = false;
    /// Modal and the active window.
    bool active = false;
    /// "window", "dialog", "menu", "popup" or "tip".
    QString kind;
    QString title;
};

/// A control, item or drawn text in a traced window.
struct TracedElement {
    QString kind;
    int window = 0;
    QRect rect;
    /// Whether its whole text fits in its place.
    bool fits = true;
    QStringList state;
    QString name;
    /// Its text, lines broken by '\n'.
    QString text;

    bool Is(const QString& s) const { return state.contains(s); }
};

/// One reading of the trace file, in its own order: each window before its elements.
struct TracedWidgets {
    std::vector<TracedWindow> windows;
    std::vector<TracedElement> elements;
    /// The file as it was read, to compare readings and to show.
    QByteArray raw;

    std::vector<TracedElement> Named(const QString& name) const;
    /// The window of that index; null when the trace has none.
    const TracedWindow* Window(int index) const;
    /// The windows in front: the open menus, else a drop-down's list, else the active modal dialog, else the main
    /// window.
    std::vector<int> Front() const;
};

/// Reads the trace; empty when the file is missing. A line that does not hold every field is passed over.
TracedWidgets ReadTracedWidgets(const QString& path);

/// Clicks the middle of the first traced element of that name (and, when given, whose text starts with `text`) once
/// the trace shows it, `clicks` times; false, after listing what the trace holds, when it never shows.
bool ClickTraced(const QString& path, const QString& name, const QString& text = {}, int clicks = 1);
