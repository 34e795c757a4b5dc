#include "platform/ui/GridRows.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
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
{}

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
        lines << breakable.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines.join('\n');
}

namespace {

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
    if (const QLayoutItem* beside = columns < layout->columnCount() ? layout->itemAtPosition(row, columns) : nullptr)
        if (const QWidget* control = beside->widget())
            room -= control->sizeHint().width() + layout->horizontalSpacing();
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

} // namespace

void FitGridRows(CPropertyGrid& grid)
{
    BreakCaptions(grid);
    for (QComboBox* list : grid.findChildren<QComboBox*>()) {
        if (list->property("fitted").toBool())
            continue;
        list->setProperty("fitted", true);
        // A choice wider than the row is cut in the box, and shows whole in its list and its tool tip.
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(4);
        // The box keeps the least width that it worked out before; a width of its own rules over that.
        list->setMinimumWidth(list->sizeHint().width());
        list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + 2 * list->view()->frameWidth());
        list->setToolTip(list->currentText());
        QObject::connect(list, &QComboBox::currentTextChanged, list, &QWidget::setToolTip);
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
    const int width = view.width() - (scrolls ? area.verticalScrollBar()->sizeHint().width() : 0);
    grid.resize(std::max(0, width), std::max(least, view.height()));
}
