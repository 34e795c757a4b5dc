/*
 * Turns the tab-separated trace into windows and elements, answers lookups on that reading, and
 * clicks elements on the screen. ReadTracedWidgets parses a whole file into a fresh value, so a
 * reading never changes as the file does. ClickTraced therefore reads again on each poll, then
 * hands the centre of the matched rectangle to ClickOnScreen.
 */
#include "support/TracedWidgets.h"

#include "support/XServer.h"

#include <QFile>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>
#include <thread>

namespace {

// Kind, window, place, fits (a window: 1 modal, 2 modal and active), state (a window: its kind), name, text (a window:
// its title). Text may hold tabs, so it is the rest of the line.
constexpr int kFields = 7;
constexpr int kTextField = 6;

/// "x y width height"; empty when the field is not four numbers.
QRect ParseRect(const QString& field)
{
    const QStringList n = field.split(' ');
    return n.size() == 4 ? QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) : QRect();
}

} // namespace

std::vector<TracedElement> TracedWidgets::Named(const QString& name) const
{
    std::vector<TracedElement> found;
    std::copy_if(elements.begin(), elements.end(), std::back_inserter(found),
                 [&](const TracedElement& e) { return e.name == name; });
    return found;
}

const TracedWindow* TracedWidgets::Window(int index) const
{
    const auto found =
        std::find_if(windows.begin(), windows.end(), [&](const TracedWindow& window) { return window.index == index; });
    // Points into `windows`, so it is valid only while this reading lives and that vector is
    // unchanged.
    return found == windows.end() ? nullptr : &*found;
}

std::vector<int> TracedWidgets::Front() const
{
    // The kind is the outer loop, so a menu wins even over a popup listed before it. All windows
    // of the winning kind are returned, in trace order.
    for (const QString& kind : {QStringLiteral("menu"), QStringLiteral("popup")}) {
        std::vector<int> front;
        for (const TracedWindow& window : windows)
            if (window.kind == kind)
                front.push_back(window.index);
        if (!front.empty())
            return front;
    }
    for (const TracedWindow& window : windows)
        if (window.kind == "dialog" && window.active)
            return {window.index};
    for (const TracedWindow& window : windows)
        if (window.kind == "window" && window.title.contains("Melodra"))
            return {window.index};
    return {};
}

TracedWidgets ReadTracedWidgets(const QString& path)
{
    TracedWidgets trace;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return trace;
    trace.raw = file.readAll();
    for (const QString& line : QString::fromUtf8(trace.raw).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        // Three spaces mean four parts, so ParseRect gets a full rectangle here; a part that is
        // not a number becomes 0. Empty fields still count, so a window without a title is kept.
        if (f.size() < kFields || f[2].count(' ') != 3)
            continue;
        // Joins what the split cut apart: with nine pieces, 6, 7 and 8 become one text with its
        // two tabs back.
        const QString text = f.mid(kTextField).join('\t');
        if (f[0] == "window") {
            trace.windows.push_back({.index = f[1].toInt(),
                                     .rect = ParseRect(f[2]),
                                     .modal = f[3] != "0",
                                     .active = f[3] == "2",
                                     .kind = f[4],
                                     .title = text});
            continue;
        }
        // A state of "-" gives an empty list, and a written backslash and n become a real line
        // break; window titles keep theirs as written.
        trace.elements.push_back({.kind = f[0],
                                  .window = f[1].toInt(),
                                  .rect = ParseRect(f[2]),
                                  .fits = f[3] == "1",
                                  .state = f[4] == "-" ? QStringList() : f[4].split(','),
                                  .name = f[5],
                                  .text = QString(text).replace("\\n", "\n")});
    }
    return trace;
}

bool ClickTraced(const QString& path, const QString& name, const QString& text, int clicks)
{
    std::optional<TracedElement> found;
    WaitUntil(
        [&] {
            // The reading dies with this loop, so the match is copied into `found`; the comma then
            // makes the lambda return true and ends the wait.
            for (const TracedElement& item : ReadTracedWidgets(path).elements)
                if (item.name == name && (text.isEmpty() || item.text.startsWith(text)))
                    return found.emplace(item), true;
            return false;
        },
        std::chrono::seconds(10));
    if (!found) {
        for (const TracedElement& item : ReadTracedWidgets(path).elements)
            std::cerr << item.name.toStdString() << " " << item.text.toStdString() << '\n';
        return false;
    }
    ClickOnScreen(found->rect.center(), clicks);
    // Gives the program time to act on the click before the caller goes on.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return true;
}
