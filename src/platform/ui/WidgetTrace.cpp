#include "platform/ui/WidgetTrace.h"

#include <QAbstractButton>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSaveFile>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

namespace {

constexpr int kTraceIntervalMs = 250;
/// Room that a control's frame and padding take beside its text.
constexpr int kFrameRoom = 4;

/// What a control shows as plain text: without the mnemonic's mark, a menu item without its key.
QString ShownText(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = line.simplified();
    return lines.join(QLatin1Char('\n')).trimmed();
}

/// The object's name; for a menu item without one, "command" and the command that it sends; else the class of a
/// control of the program's own.
QString NameOf(const QObject& object)
{
    if (!object.objectName().isEmpty())
        return object.objectName();
    if (const QVariant command = object.property("command"); command.isValid())
        return QStringLiteral("command%1").arg(command.toInt());
    if (const QString type = QString::fromLatin1(object.metaObject()->className()); !type.startsWith(QLatin1Char('Q')))
        return type;
    return QStringLiteral("-");
}

QString Line(const QString& kind, int window, const QRect& rect, bool fits, const QString& state, const QObject& object,
             const QString& text)
{
    return QStringLiteral("%1\t%2\t%3 %4 %5 %6\t%7\t%8\t%9\t%10\n")
        .arg(kind)
        .arg(window)
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .arg(fits ? 1 : 0)
        .arg(state.isEmpty() ? QStringLiteral("-") : state)
        .arg(NameOf(object))
        .arg(QString(text).replace(QLatin1Char('\n'), QStringLiteral("\\n")));
}

/// Whether a scrolling view's edge hides part of the widget: a row scrolled half out of sight.
bool PartlyScrolledAway(const QWidget& widget)
{
    for (const QWidget* inner = &widget; inner->parentWidget(); inner = inner->parentWidget()) {
        const QWidget* outer = inner->parentWidget();
        const auto* area = qobject_cast<const QAbstractScrollArea*>(outer->parentWidget());
        if (area && area->viewport() == outer) {
            const QRect inViewport(widget.mapTo(outer, QPoint(0, 0)), widget.size());
            return !outer->rect().contains(inViewport) && outer->rect().intersects(inViewport);
        }
    }
    return false;
}

/// The part of the widget that shows, on the screen.
QRect ShownRect(const QWidget& widget, const QRect& inWidget)
{
    const QRect shown = widget.visibleRegion().boundingRect() & inWidget;
    return shown.isEmpty() ? QRect() : QRect(widget.mapToGlobal(shown.topLeft()), shown.size());
}

bool LabelFits(const QLabel& label, const QString& text)
{
    const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
    const QFontMetrics metrics = label.fontMetrics();
    // The last line's leading is room that the text does not need.
    const int slack = metrics.leading() + 2;
    if (label.wordWrap())
        return metrics.boundingRect(room, int(label.alignment()) | Qt::TextWordWrap, text).height() <=
               room.height() + slack;
    const QRect needed = metrics.boundingRect(room, int(label.alignment()), text);
    return needed.width() <= room.width() + 1 && needed.height() <= room.height() + slack;
}

int ButtonTextRoom(const QAbstractButton& button)
{
    int room = button.width() - 2 * kFrameRoom;
    // A check box draws no frame round its caption: its text has the room beside its box and the gap after it.
    if (qobject_cast<const QCheckBox*>(&button) || qobject_cast<const QRadioButton*>(&button))
        room = button.width() - button.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &button) -
               button.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, &button);
    const auto* tool = qobject_cast<const QToolButton*>(&button);
    const bool iconBeside = !tool || tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon ||
                            tool->toolButtonStyle() == Qt::ToolButtonFollowStyle;
    if (!button.icon().isNull() && iconBeside)
        room -= button.iconSize().width() + kFrameRoom;
    if (tool && tool->arrowType() != Qt::NoArrow)
        room -= button.style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, &button);
    return room;
}

QString ButtonState(const QAbstractButton& button)
{
    QStringList state;
    if (button.isChecked())
        state << QStringLiteral("checked");
    if (const auto* tool = qobject_cast<const QToolButton*>(&button); tool && tool->arrowType() == Qt::RightArrow)
        state << QStringLiteral("collapsed");
    if (!button.isEnabled())
        state << QStringLiteral("disabled");
    // A caption that took a smaller font than its style gives, to fit.
    if (button.property("shrunk").toBool())
        state << QStringLiteral("shrunk");
    if (PartlyScrolledAway(button))
        state << QStringLiteral("scrolledpart");
    return state.join(QLatin1Char(','));
}

QString MenuItems(const QWidget& menuWidget, const QList<QAction*>& actions, int window,
                  const std::function<QRect(QAction*)>& geometry)
{
    QString out;
    for (QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString text = ShownText(action->text());
        const QRect area = geometry(action);
        const QRect shown = ShownRect(menuWidget, area);
        if (text.isEmpty() || shown.isEmpty())
            continue;
        const bool fits = menuWidget.fontMetrics().horizontalAdvance(text) <= area.width();
        QString state = action->isCheckable() ? (action->isChecked() ? "checked" : "unchecked") : QString();
        if (!action->isEnabled())
            state += state.isEmpty() ? "disabled" : ",disabled";
        if (action->menu())
            state += state.isEmpty() ? "submenu" : ",submenu";
        out += Line(QStringLiteral("menuitem"), window, shown, fits, state, *action, text);
    }
    return out;
}

/// The rows of the view's top level that show, each cell with its text.
QString Items(const QAbstractItemView& view, int window)
{
    QString out;
    const QAbstractItemModel* model = view.model();
    if (!model)
        return out;
    const QModelIndex root = view.rootIndex();
    const int columns = std::min(model->columnCount(root), 8);
    const QWidget& viewport = *view.viewport();
    // A view that draws a picture at the start of each row and its text in the first column says where that text
    // begins, and how far it keeps from the row's right end, where a chosen row's frame stands.
    const int textLeft = view.property("textLeft").toInt();
    const int textRight = view.property("textRight").toInt();
    // A view that shows each item's picture above its caption says where the caption begins.
    const int textTop = view.property("textTop").toInt();
    for (int row = 0; row < model->rowCount(root); ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column, root);
            // A view that draws its rows itself may say what a row shows as the text that it gives assistive tools.
            const QVariant display = index.data(Qt::DisplayRole);
            const QString text =
                ShownText((display.isValid() ? display : index.data(Qt::AccessibleTextRole)).toString());
            QRect area = view.visualRect(index);
            if (column == 0) {
                area.setLeft(std::min(area.left() + textLeft, area.right()));
                area.setRight(std::max(area.right() - textRight, area.left()));
                area.setTop(std::min(area.top() + textTop, area.bottom()));
            }
            if (text.isEmpty() || !area.intersects(viewport.rect()))
                continue;
            const QRect shown = ShownRect(viewport, area);
            if (shown.isEmpty())
                continue;
            const bool icon = !index.data(Qt::DecorationRole).isNull();
            const int room = area.width() - 2 * kFrameRoom - (icon ? view.iconSize().width() + kFrameRoom : 0);
            bool fits = true;
            for (const QString& line : text.split(QLatin1Char('\n')))
                fits &= view.fontMetrics().horizontalAdvance(line) <= std::max(room, 0);
            QStringList state;
            if (view.selectionModel() && view.selectionModel()->isSelected(index))
                state << QStringLiteral("selected");
            // A row that stands for something turned on or off, such as an effect laid over the picture.
            if (const QVariant check = index.data(Qt::CheckStateRole); check.isValid())
                state << (check.toInt() == Qt::Checked ? QStringLiteral("checked") : QStringLiteral("unchecked"));
            out += Line(QStringLiteral("item"), window, shown, fits, state.join(QLatin1Char(',')), view, text);
        }
    }
    return out;
}

QString Controls(const QWidget& top, int window)
{
    QString out;
    QList<QWidget*> widgets = top.findChildren<QWidget*>();
    // A tip is a label that is a window of its own.
    if (qobject_cast<const QLabel*>(&top))
        widgets.prepend(const_cast<QWidget*>(&top));
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->window() != &top)
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QString text = label->text();
            if (Qt::mightBeRichText(text)) {
                QTextDocument document;
                document.setHtml(text);
                text = document.toPlainText();
            }
            text = ShownText(text);
            const QRect shown = ShownRect(*label, label->contentsRect());
            if (!text.isEmpty() && !shown.isEmpty()) {
                // A line that scrolls a text too wide for it shows the whole text in turn.
                QStringList state;
                if (!label->isEnabled())
                    state << QStringLiteral("disabled");
                if (label->property("scrolling").toBool())
                    state << QStringLiteral("scrolling");
                if (PartlyScrolledAway(*label))
                    state << QStringLiteral("scrolledpart");
                out += Line(QStringLiteral("label"), window, shown, LabelFits(*label, text),
                            state.join(QLatin1Char(',')), *label, text);
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const auto* tool = qobject_cast<QToolButton*>(button);
            const QString text = ShownText(button->text());
            const QRect shown = ShownRect(*button, button->rect());
            const bool iconOnly = tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull();
            // A skinned button draws its picture itself, and has no text.
            const bool drawn = !tool && text.isEmpty();
            // A named button that shows its icon alone, or a skinned one, is listed by its tip, to be found, not read.
            if ((drawn || (iconOnly && !button->objectName().isEmpty())) && !shown.isEmpty() &&
                !button->toolTip().isEmpty())
                out += Line(QStringLiteral("icon"), window, shown, true, ButtonState(*button), *button,
                            ShownText(button->toolTip()));
            if (text.isEmpty() || shown.isEmpty() || iconOnly)
                continue;
            // A tool button narrower than it asks for shortens its text.
            const bool fits = tool ? tool->sizeHint().width() <= tool->width() + 1
                                   : button->fontMetrics().horizontalAdvance(text) <= ButtonTextRoom(*button);
            out += Line(QStringLiteral("button"), window, shown, fits, ButtonState(*button), *button, text);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // A box that shows its choice on more lines than one says how it broke it.
            const QString lines = combo->property("shownLines").toString();
            const QString text = ShownText(lines.contains(QLatin1Char('\n')) ? lines : combo->currentText());
            const QRect shown = ShownRect(*combo, combo->rect());
            const int arrow = combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, combo);
            bool fits = true;
            for (const QString& line : text.split(QLatin1Char('\n')))
                fits &= combo->fontMetrics().horizontalAdvance(line) <= combo->width() - arrow - 2 * kFrameRoom;
            fits &= combo->fontMetrics().lineSpacing() * int(text.count(QLatin1Char('\n'))) +
                        combo->fontMetrics().height() <=
                    combo->height();
            // A choice that the box shortens and its tool tip shows whole.
            const bool elided = !fits && combo->toolTip() == combo->currentText();
            if (!text.isEmpty() && !shown.isEmpty())
                out += Line(QStringLiteral("combo"), window, shown, fits, elided ? QStringLiteral("elided") : QString(),
                            *combo, text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (qobject_cast<QComboBox*>(edit->parentWidget()))
                continue;
            const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
            const QRect shown = ShownRect(*edit, edit->rect());
            if (!text.isEmpty() && !shown.isEmpty())
                out += Line(QStringLiteral("edit"), window, shown, true,
                            edit->text().isEmpty() ? QStringLiteral("placeholder") : QString(), *edit, text);
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                const QString text = ShownText(tabs->tabText(i));
                const QRect area = tabs->tabRect(i);
                const QRect shown = ShownRect(*tabs, area);
                if (!text.isEmpty() && !shown.isEmpty() && tabs->isTabVisible(i))
                    out += Line(QStringLiteral("tab"), window, shown,
                                tabs->fontMetrics().horizontalAdvance(text) <= area.width() - 2 * kFrameRoom,
                                i == tabs->currentIndex() ? QStringLiteral("current") : QString(), *tabs, text);
            }
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            out += Items(*view, window);
        } else if (auto* bar = qobject_cast<QMenuBar*>(widget)) {
            out += MenuItems(*bar, bar->actions(), window, [bar](QAction* a) { return bar->actionGeometry(a); });
        } else if (const QVariant drawn = widget->property("drawnText"); drawn.isValid()) {
            // A control that draws its own text says which, and where it draws it; one that scrolls a text too wide
            // for it shows the whole text in turn.
            const QString text = ShownText(drawn.toString());
            const QRect shown = ShownRect(*widget, widget->property("drawnTextRect").toRect());
            if (!text.isEmpty() && !shown.isEmpty())
                out += Line(QStringLiteral("label"), window, shown, true,
                            widget->property("scrolling").toBool() ? QStringLiteral("scrolling") : QString(), *widget,
                            text);
        }
    }
    if (auto* menu = qobject_cast<const QMenu*>(&top))
        out += MenuItems(*menu, menu->actions(), window, [menu](QAction* a) { return menu->actionGeometry(a); });
    return out;
}

QString WindowKind(const QWidget& window)
{
    if (qobject_cast<const QMenu*>(&window))
        return QStringLiteral("menu");
    if (qobject_cast<const QDialog*>(&window))
        return QStringLiteral("dialog");
    if (window.windowType() == Qt::Popup)
        return QStringLiteral("popup");
    if (window.windowType() == Qt::ToolTip)
        return QStringLiteral("tip");
    return QStringLiteral("window");
}

QString Trace()
{
    QString out;
    int index = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        const QRect frame(window->mapToGlobal(QPoint(0, 0)), window->size());
        out += QStringLiteral("window\t%1\t%2 %3 %4 %5\t%6\t%7\t-\t%8\n")
                   .arg(index)
                   .arg(frame.x())
                   .arg(frame.y())
                   .arg(frame.width())
                   .arg(frame.height())
                   .arg(window->isModal() ? (window->isActiveWindow() ? 2 : 1) : 0)
                   .arg(WindowKind(*window))
                   .arg(window->windowTitle());
        out += Controls(*window, index);
        ++index;
    }
    return out;
}

} // namespace

void StartWidgetTrace()
{
    const QString path = qEnvironmentVariable("MELODRA_WIDGET_TRACE");
    if (path.isEmpty())
        return;
    auto* timer = new QTimer(qApp);
    auto last = std::make_shared<QString>();
    QObject::connect(timer, &QTimer::timeout, qApp, [path, last] {
        const QString now = Trace();
        if (now == *last)
            return;
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(now.toUtf8()) >= 0 && file.commit())
            *last = now;
    });
    timer->start(kTraceIntervalMs);
}
