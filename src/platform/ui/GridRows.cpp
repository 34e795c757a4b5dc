#include "platform/ui/GridRows.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextLayout>
#include <QToolButton>

ElidedText::ElidedText(QWidget* parent, Qt::TextElideMode mode) : QLabel(parent), m_mode(mode)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setIndent(2);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void ElidedText::SetWhole(const QString& text)
{
    m_whole = text;
    setToolTip(text);
    Elide();
}

QSize ElidedText::minimumSizeHint() const
{
    return {2 * frameWidth() + 2 * indent() + fontMetrics().horizontalAdvance(QStringLiteral("...")),
            fontMetrics().height() + 2 * frameWidth() + 4};
}

void ElidedText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Elide();
}

void ElidedText::Elide()
{
    setText(fontMetrics().elidedText(m_whole, m_mode, std::max(0, contentsRect().width() - 2 * indent())));
}

QWidget* ShownTextItem::CreateValueWidget(QWidget* parent)
{
    m_text = new ElidedText(parent, m_mode);
    return m_text;
}

void ShownTextItem::ShowValue()
{
    if (m_text)
        m_text->SetWhole(GetValue());
}

CheckWithButton::CheckWithButton(const QString& caption, bool value, QString button, int buttonId,
                                 std::function<void()> pressed)
    : CPropertyGridItemBool(caption, value),
      m_button(std::move(button)),
      m_buttonId(buttonId),
      m_pressed(std::move(pressed))
{
    // Beside the caption, the check and its button would leave it a column of single words in a narrow pane.
    SetCaptionAbove(true);
}

QWidget* CheckWithButton::CreateValueWidget(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* check = CPropertyGridItemBool::CreateValueWidget(box);
    layout->addWidget(check, 1);
    auto* button = new QToolButton(box);
    button->setText(m_button);
    button->setProperty("controlId", m_buttonId);
    button->setEnabled(bool(m_pressed));
    QObject::connect(button, &QToolButton::clicked, box, [this] {
        if (m_pressed)
            m_pressed();
    });
    layout->addWidget(button);
    return box;
}

QString CaptionLines(const QString& caption, const QFont& font, int width)
{
    // A bracket that opens inside a word ("Audio(Microphone") may begin a line.
    QString breakable = caption;
    breakable.replace(u'(', QStringLiteral("(\u200B"));
    QTextLayout layout(breakable, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << breakable.mid(line.textStart(), line.textLength()).remove(u'\u200B').trimmed();
    }
    layout.endLayout();
    return lines.join('\n');
}

namespace {

/// The width of the widest control that begins in the column.
int WidestInColumn(const QGridLayout& layout, int column)
{
    int widest = 0;
    for (int index = 0; index < layout.count(); ++index) {
        int row = 0;
        int from = 0;
        int rows = 0;
        int columns = 0;
        layout.getItemPosition(index, &row, &from, &rows, &columns);
        if (const QWidget* control = layout.itemAt(index)->widget(); control && from == column)
            widest = std::max(widest, control->sizeHint().width());
    }
    return widest;
}

/// The width that a caption has: the caption column's; the row's for a caption above its control; the row's but for
/// its control beside a narrow control. The body is laid out after this, so the row's width is the grid's.
int CaptionRoom(const CPropertyGrid& grid, QWidget& body, QLabel& label)
{
    auto* layout = qobject_cast<QGridLayout*>(body.layout());
    const int index = layout ? layout->indexOf(&label) : -1;
    if (index < 0)
        return grid.CaptionWidth();
    int row = 0;
    int column = 0;
    int rows = 0;
    int columns = 0;
    layout->getItemPosition(index, &row, &column, &rows, &columns);
    if (columns < 2)
        return grid.CaptionWidth();
    const QMargins margins = layout->contentsMargins();
    int room = grid.width() - margins.left() - margins.right();
    // The narrow controls share a column, as wide as the widest of them.
    const int beside = WidestInColumn(*layout, columns);
    if (beside > 0)
        room -= beside + layout->horizontalSpacing();
    return std::max(grid.CaptionWidth(), room);
}

/// Each caption shows whole, on as many lines as it needs. A label keeps its caption as given, since its text is the
/// broken one.
void BreakCaptions(CPropertyGrid& grid)
{
    for (QWidget* body : grid.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        for (QLabel* label : body->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
            if (dynamic_cast<ElidedText*>(label))
                continue;
            const int captionWidth = CaptionRoom(grid, *body, *label);
            const QVariant laidOut = label->property("laidOut");
            if (!laidOut.isValid() || laidOut.toString() != label->text())
                label->setProperty("caption", label->text());
            const QString lines = CaptionLines(label->property("caption").toString(), label->font(), captionWidth);
            if (label->text() != lines)
                label->setText(lines);
            label->setProperty("laidOut", lines);
        }
    }
}

/// Shows a list box's choice on as many lines as the box's width needs, and makes the box as tall as they are; a box
/// whose choice fits on one line is left to paint itself.
class ChoiceLines final : public QObject {
public:
    explicit ChoiceLines(QComboBox& box) : QObject(&box), m_box(box)
    {
        box.installEventFilter(this);
        QObject::connect(&box, &QComboBox::currentTextChanged, this, [this] { Fit(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_box)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
            event->type() == QEvent::StyleChange)
            Fit();
        if (event->type() == QEvent::Paint && m_box.property("shownLines").toString().contains(u'\n')) {
            Paint();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QStyleOptionComboBox Options() const
    {
        QStyleOptionComboBox options;
        options.initFrom(&m_box);
        options.editable = m_box.isEditable();
        options.frame = m_box.hasFrame();
        options.subControls = QStyle::SC_All;
        options.currentText = m_box.currentText();
        options.currentIcon = m_box.itemIcon(m_box.currentIndex());
        options.iconSize = m_box.iconSize();
        return options;
    }

    int TextRoom() const
    {
        const QStyleOptionComboBox options = Options();
        const QRect field =
            m_box.style()->subControlRect(QStyle::CC_ComboBox, &options, QStyle::SC_ComboBoxEditField, &m_box);
        // The label is drawn a pixel in from either side of the field.
        return field.width() - 2;
    }

    void Fit()
    {
        if (m_fitting || m_box.width() <= 0)
            return;
        m_fitting = true;
        const QString lines = CaptionLines(m_box.currentText(), m_box.font(), std::max(1, TextRoom()));
        m_box.setProperty("shownLines", lines);
        const int extra = int(lines.count(u'\n')) * m_box.fontMetrics().lineSpacing();
        m_box.setFixedHeight(m_box.sizeHint().height() + extra);
        m_box.update();
        m_fitting = false;
    }

    void Paint()
    {
        QStylePainter painter(&m_box);
        QStyleOptionComboBox options = Options();
        painter.drawComplexControl(QStyle::CC_ComboBox, options);
        options.currentText = m_box.property("shownLines").toString();
        painter.drawControl(QStyle::CE_ComboBoxLabel, options);
    }

    QComboBox& m_box;
    bool m_fitting = false;
};

} // namespace

void FitGridRows(CPropertyGrid& grid)
{
    BreakCaptions(grid);
    for (QComboBox* list : grid.findChildren<QComboBox*>()) {
        if (list->property("fitted").toBool())
            continue;
        list->setProperty("fitted", true);
        // A choice wider than the row goes onto more lines in the box, and shows whole in its list and its tool tip.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(4);
        // The box keeps the least width that it worked out before; a width of its own rules over that.
        list->setMinimumWidth(list->sizeHint().width());
        list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + 2 * list->view()->frameWidth());
        list->setToolTip(list->currentText());
        QObject::connect(list, &QComboBox::currentTextChanged, list, &QWidget::setToolTip);
        new ChoiceLines(*list);
    }
    for (QLineEdit* edit : grid.findChildren<QLineEdit*>()) {
        if (edit->property("fitted").toBool())
            continue;
        edit->setProperty("fitted", true);
        edit->setToolTip(edit->text());
        QObject::connect(edit, &QLineEdit::textChanged, edit, &QWidget::setToolTip);
    }
}

namespace {

/// Fits and sizes a grid again each time it lays its rows out anew.
class CGridAreaFitter final : public QObject {
public:
    CGridAreaFitter(CPropertyGrid& grid, QScrollArea& area, std::function<void()> remade)
        : QObject(&area), m_grid(grid), m_area(area), m_remade(std::move(remade))
    {
        grid.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_grid && event->type() == QEvent::LayoutRequest) {
            if (m_remade)
                m_remade();
            FitGridRows(m_grid);
            SizeGridInArea(m_grid, m_area);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CPropertyGrid& m_grid;
    QScrollArea& m_area;
    std::function<void()> m_remade;
};

} // namespace

QScrollArea* PutGridInScrollArea(CPropertyGrid& grid, QWidget& parent, std::function<void()> remade)
{
    auto* area = new QScrollArea(&parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(&grid);
    area->viewport()->setAutoFillBackground(false);
    grid.setAutoFillBackground(false);
    new CGridAreaFitter(grid, *area, std::move(remade));
    FitGridRows(grid);
    return area;
}

void SizeGridInArea(CPropertyGrid& grid, QScrollArea& area)
{
    const QSize view = area.maximumViewportSize();
    const int least = grid.minimumSizeHint().height();
    const bool scrolls = least > view.height();
    const int width = std::max(0, view.width() - (scrolls ? area.verticalScrollBar()->sizeHint().width() : 0));
    const bool narrower = width != grid.width();
    grid.resize(width, std::max(least, view.height()));
    // The captions were broken for the width that the grid had; a scroll bar that comes or goes changes it.
    if (narrower)
        FitGridRows(grid);
}
