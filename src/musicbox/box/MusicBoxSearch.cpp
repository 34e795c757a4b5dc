/*
 * Turns what the user types into a search tab of the category tree. Enter in the field and a click
 * on the button both end in StartSearch, which trims and upper-cases the text. A blank text, or a
 * part that has no tree yet, leaves everything as it is.
 */
#include "musicbox/box/MusicBoxSearch.h"

#include "musicbox/box/CategoryTree.h"
#include "musicbox/box/MusicBoxTexts.h"
#include "skin/Skin.h"

#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace {

constexpr int kFallbackHeight = 28;
constexpr int kButtonWidth = 56;

} // namespace

mdrToolTopbarMenuMusicBox::mdrToolTopbarMenuMusicBox(QWidget* parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_button(new QToolButton(this))
{
    setObjectName(QStringLiteral("musicBoxSearch"));
    m_field->setObjectName(QStringLiteral("musicBoxSearchField"));
    m_texts.Set(*m_field, &QLineEdit::setPlaceholderText, kMusicSearchTipText);
    m_field->setClearButtonEnabled(true);
    m_button->setObjectName(QStringLiteral("musicBoxSearchButton"));
    m_texts.Set(*m_button, &QToolButton::setText, kMusicSearchText);
    m_button->setAutoRaise(true);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { StartSearch(m_field->text()); });
    connect(m_button, &QToolButton::clicked, this, [this] { StartSearch(m_field->text()); });
}

int mdrToolTopbarMenuMusicBox::Height()
{
    // A top bar height of 0 or less is no usable measure, so the fallback keeps the part visible.
    const int topbar = GetTopbarHeight();
    return topbar > 0 ? topbar : kFallbackHeight;
}

void mdrToolTopbarMenuMusicBox::StartSearch(const QString& text)
{
    const QString wanted = text.trimmed().toUpper();
    if (!wanted.isEmpty() && m_tree)
        m_tree->OpenCategoryTab(wanted);
}

void mdrToolTopbarMenuMusicBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int margin = std::max(2, (height() - m_field->sizeHint().height()) / 2);
    // As wide as the button's text needs in the interface language.
    const int button = std::max(kButtonWidth, m_button->sizeHint().width());
    // With a width of 300 and a button of 56, the field runs from 4 to 236 and the button from 240
    // to 296, which leaves 4 pixels at both ends and between them.
    m_field->setGeometry(4, margin, width() - button - 12, height() - 2 * margin);
    m_button->setGeometry(width() - button - 4, margin, button, height() - 2 * margin);
}

void mdrToolTopbarMenuMusicBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().mid().color());
    painter.drawLine(0, height() - 1, width(), height() - 1);
}
