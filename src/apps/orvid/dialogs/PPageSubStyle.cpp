/*
 * Edits one subtitle style through a working copy, m_style, which starts as the default style from
 * the settings record or is replaced through InitStyle. OnInitDialog spreads the copy over the
 * controls. The font and colour dialogs write their choice into the copy at once, while the other
 * controls are read back in OnApply. The swatches hold pointers into the copy and paint straight
 * from it. Only a page editing the default style writes to the settings record, and it then runs
 * reapply.
 */
#include "apps/orvid/dialogs/PPageSubStyle.h"

#include "apps/orvid/dialogs/PPageGeneral.h"
#include "settings/Settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr UiString kFontGroupText{"Font", "字体", "字型"};
constexpr UiString kCharSetText{"Charset", "字符集", "字元集"};
constexpr UiString kSpacingText{"Spacing", "间距", "間距"};
constexpr UiString kAngleText{"Angle (z,°)", "角度 (z,°)", "角度 (z,°)"};
constexpr UiString kScaleXText{"Scale (x,%)", "缩放 (x,%)", "縮放 (x,%)"};
constexpr UiString kScaleYText{"Scale (y,%)", "缩放 (y,%)", "縮放 (y,%)"};
constexpr UiString kBorderGroupText{"Border Style", "边框样式", "框線樣式"};
constexpr UiString kOutlineText{"Outline", "轮廓", "外框"};
constexpr UiString kOpaqueText{"Opaque box", "不透明框", "不透明方塊"};
constexpr UiString kBorderWidthText{"Border width", "边框宽度", "框線寬度"};
constexpr UiString kShadowText{"Shadow depth", "阴影深度", "陰影深度"};
// In a group box title a single '&' marks a shortcut key, so the doubled one shows as one '&'.
constexpr UiString kAlignGroupText{"Screen Alignment && Margins", "屏幕对齐与边距", "螢幕對齊與邊界"};
constexpr UiString kLeftText{"Left", "左", "左"};
constexpr UiString kRightText{"Right", "右", "右"};
constexpr UiString kTopText{"Top", "上", "上"};
constexpr UiString kBottomText{"Bottom", "下", "下"};
constexpr UiString kRelativeText{"Position subtitles relative to the video frame", "相对于视频画面定位字幕",
                                 "相對於視訊畫面定位字幕"};
constexpr UiString kRelativeTipText{"Default state gets inherited to other styles where it is still undefined",
                                    "默认状态会被其他尚未定义此项的样式继承", "預設狀態會被其他尚未定義此項的樣式繼承"};
constexpr UiString kColorGroupText{"Colors && Transparency", "颜色与透明度", "色彩與透明度"};
constexpr UiString kPrimaryText{"Primary", "主要", "主要"};
constexpr UiString kSecondaryText{"Secondary", "次要", "次要"};
constexpr UiString kOutlineColorText{"Outline", "轮廓", "外框"};
constexpr UiString kShadowColorText{"Shadow", "阴影", "陰影"};
constexpr UiString kLinkText{"Link alpha channels", "链接透明通道", "連結透明通道"};

struct CharSetEntry {
    const char* name;
    int value;
};

// The box lists the entries in this order. HANGEUL and HANGUL share the value 129, so the order
// also decides which of the two is shown for it.
constexpr CharSetEntry kCharSets[] = {
    {"ANSI", 0},     {"DEFAULT", 1},      {"SYMBOL", 2},        {"SHIFTJIS", 128}, {"HANGEUL", 129},
    {"HANGUL", 129}, {"GB2312", 134},     {"CHINESEBIG5", 136}, {"OEM", 255},      {"JOHAB", 130},
    {"HEBREW", 177}, {"ARABIC", 178},     {"GREEK", 161},       {"TURKISH", 162},  {"VIETNAMESE", 163},
    {"THAI", 222},   {"EASTEUROPE", 238}, {"RUSSIAN", 204},     {"MAC", 77},       {"BALTIC", 186},
};

// A spin box clamps what it is given, so a style value of 20000 shows as 10000 and is stored as
// that on Apply.
constexpr int kSpinLimit = 10000;
constexpr int kAlphaMost = 255;
// A name of up to 16 characters is shown whole; a longer one is cut to its first 14 and gets three
// dots.
constexpr qsizetype kLongestCaption = 16;
constexpr qsizetype kShownOfLongCaption = 14;

// The range is set here, before the box gets a value, because a new QSpinBox takes only 0 to 99
// and would clamp the rest.
QSpinBox* Spin(LanguageTexts& texts, int lowest, int highest, const UiString& name, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setRange(lowest, highest);
    texts.Set(*spin, &QWidget::setAccessibleName, name);
    return spin;
}

// The result is opaque: a style keeps its transparency apart from the colour, in alphas, so a
// swatch shows the plain colour whatever its slider says.
QColor ColorOf(COLORREF color)
{
    return QColor(RedOf(color), GreenOf(color), BlueOf(color));
}

} // namespace

CColorStatic::CColorStatic(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(40, 18);
    setCursor(Qt::PointingHandCursor);
}

// Keeps the pointer and copies nothing, so the colour must outlive the widget or be replaced by
// another call. When the colour behind the pointer changes, the owner calls update(), as
// ChooseColor does. With null the swatch is painted in the button colour.
void CColorStatic::Attach(COLORREF* color)
{
    m_color = color;
    update();
}

void CColorStatic::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_color ? ColorOf(*m_color) : palette().color(QPalette::Button));
}

void CColorStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT Clicked();
}

QString CPPageSubStyle::FontCaption(const QString& name)
{
    return name.size() > kLongestCaption ? name.left(kShownOfLongCaption) + QStringLiteral("...") : name;
}

// The style is copied on construction, so edits stay out of the settings record until OnApply. The
// controls get their values later, in OnInitDialog.
CPPageSubStyle::CPPageSubStyle()
    : CPPageBase(kPageSubStyle, {"Subtitles::Default Style", "字幕::默认样式", "字幕::預設樣式"}),
      m_style(CurrentSettings().SPDefaultStyle)
{
    auto* layout = new QGridLayout(this);

    auto* fontGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kFontGroupText);
    auto* fontForm = new QFormLayout(fontGroup);
    m_font = new QPushButton(fontGroup);
    m_texts.Set(*m_font, &QWidget::setAccessibleName, kFontGroupText);
    fontForm->addRow(m_font);
    m_charSet = new QComboBox(fontGroup);
    m_texts.Set(*m_charSet, &QWidget::setAccessibleName, kCharSetText);
    // The value travels as the item's data, which OnInitDialog searches and OnApply reads, so
    // neither depends on the row. An entry shows as "SHIFTJIS (128)".
    for (const CharSetEntry& entry : kCharSets)
        m_charSet->addItem(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(entry.name)).arg(entry.value),
                           entry.value);
    fontForm->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kCharSetText), m_charSet);
    m_spacing = Spin(m_texts, -kSpinLimit, kSpinLimit, kSpacingText, fontGroup);
    m_angle = Spin(m_texts, 0, 359, kAngleText, fontGroup);
    // Stepping up from 359 goes on to 0, and down from 0 to 359.
    m_angle->setWrapping(true);
    m_scaleX = Spin(m_texts, -kSpinLimit, kSpinLimit, kScaleXText, fontGroup);
    m_scaleY = Spin(m_texts, -kSpinLimit, kSpinLimit, kScaleYText, fontGroup);
    fontForm->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kSpacingText), m_spacing);
    fontForm->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kAngleText), m_angle);
    fontForm->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kScaleXText), m_scaleX);
    fontForm->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kScaleYText), m_scaleY);
    layout->addWidget(fontGroup, 0, 0);

    auto* borderGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kBorderGroupText);
    auto* borderForm = new QFormLayout(borderGroup);
    m_border = new QButtonGroup(this);
    auto* outline = m_texts.With(new QRadioButton(borderGroup), &QAbstractButton::setText, kOutlineText);
    auto* opaque = m_texts.With(new QRadioButton(borderGroup), &QAbstractButton::setText, kOpaqueText);
    // The buttons' ids are the style's own constants, so OnApply can store checkedId() as it is.
    m_border->addButton(outline, STSStyle::kBorderOutline);
    m_border->addButton(opaque, STSStyle::kBorderOpaqueBox);
    auto* borderKinds = new QHBoxLayout;
    borderKinds->addWidget(KeepRoomBeyondText(m_texts, outline));
    borderKinds->addWidget(KeepRoomBeyondText(m_texts, opaque));
    borderForm->addRow(borderKinds);
    m_borderWidth = Spin(m_texts, 0, kSpinLimit, kBorderWidthText, borderGroup);
    m_shadowDepth = Spin(m_texts, 0, kSpinLimit, kShadowText, borderGroup);
    borderForm->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kBorderWidthText), m_borderWidth);
    borderForm->addRow(m_texts.With(new QLabel(this), &QLabel::setText, kShadowText), m_shadowDepth);
    layout->addWidget(borderGroup, 1, 0);

    auto* alignGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kAlignGroupText);
    auto* alignLayout = new QHBoxLayout(alignGroup);
    auto* keypad = new QGridLayout;
    m_alignment = new QButtonGroup(this);
    // Laid out as a numeric keypad: 1 to 3 on the bottom row, 7 to 9 on the top.
    for (int n = 0; n < 9; ++n) {
        auto* radio = new QRadioButton(alignGroup);
        radio->setAccessibleName(QString::number(n + 1));
        m_alignment->addButton(radio, n);
        // The id n is the style's alignment less one. For n = 0 the cell is row 2, column 0, the
        // bottom left; for n = 8 it is row 0, column 2, the top right.
        keypad->addWidget(radio, 2 - n / 3, n % 3);
    }
    alignLayout->addLayout(keypad);
    auto* margins = new QFormLayout;
    // The order left, right, top, bottom is also that of m_margins, and OnInitDialog and OnApply
    // index by it. It differs from the argument order of QMargins.
    const UiString* marginTexts[] = {&kLeftText, &kRightText, &kTopText, &kBottomText};
    for (size_t n = 0; n < m_margins.size(); ++n) {
        m_margins[n] = Spin(m_texts, -kSpinLimit, kSpinLimit, *marginTexts[n], alignGroup);
        margins->addRow(m_texts.With(new QLabel(this), &QLabel::setText, *marginTexts[n]), m_margins[n]);
    }
    alignLayout->addLayout(margins);
    auto* alignColumn = new QVBoxLayout;
    alignColumn->addWidget(alignGroup);
    m_relative = m_texts.With(new QCheckBox(this), &QAbstractButton::setText, kRelativeText);
    // The partly checked state stands for a style that leaves the choice to the default style.
    m_relative->setTristate(true);
    m_texts.Set(*m_relative, &QWidget::setToolTip, kRelativeTipText);
    alignColumn->addWidget(m_relative);
    layout->addLayout(alignColumn, 0, 1);

    auto* colorGroup = m_texts.With(new QGroupBox(this), &QGroupBox::setTitle, kColorGroupText);
    auto* colors = new QGridLayout(colorGroup);
    const UiString* colorTexts[] = {&kPrimaryText, &kSecondaryText, &kOutlineColorText, &kShadowColorText};
    colors->addWidget(new QLabel(QStringLiteral("0%"), colorGroup), 0, 2);
    colors->addWidget(new QLabel(QStringLiteral("100%"), colorGroup), 0, 3, Qt::AlignRight);
    for (size_t n = 0; n < m_swatches.size(); ++n) {
        // Row 0 holds the "0%" and "100%" labels above the ends of the sliders.
        const int row = int(n) + 1;
        colors->addWidget(m_texts.With(new QLabel(colorGroup), &QLabel::setText, *colorTexts[n]), row, 0);
        m_swatches[n] = new CColorStatic(colorGroup);
        m_texts.Set(*m_swatches[n], &QWidget::setAccessibleName, *colorTexts[n]);
        colors->addWidget(m_swatches[n], row, 1);
        m_alphas[n] = new QSlider(Qt::Horizontal, colorGroup);
        m_alphas[n]->setRange(0, kAlphaMost);
        m_texts.Set(*m_alphas[n], &QWidget::setAccessibleName, *colorTexts[n]);
        colors->addWidget(m_alphas[n], row, 2, 1, 2);
        connect(m_swatches[n], &CColorStatic::Clicked, this, [this, n] { ChooseColor(n); });
        // m_link is made only after this loop, so no slider may change its value until then.
        // Setting the range above is harmless, as it comes before the connection and leaves the
        // value at 0.
        connect(m_alphas[n], &QSlider::valueChanged, this, [this, n](int) {
            LinkAlphas(m_link->isChecked(), int(n));
            SetModified();
        });
    }
    m_link = m_texts.With(new QCheckBox(colorGroup), &QAbstractButton::setText, kLinkText);
    colors->addWidget(m_link, int(m_swatches.size()) + 1, 0, 1, 4);
    layout->addWidget(colorGroup, 1, 1);
    layout->setRowStretch(2, 1);

    connect(m_font, &QPushButton::clicked, this, [this] { ChooseFont(); });
    // clicked comes only from the user, unlike toggled, so unchecking the box in OnInitDialog
    // neither moves the sliders nor marks the page.
    connect(m_link, &QCheckBox::clicked, this, [this](bool linked) {
        LinkAlphas(linked, -1);
        SetModified();
    });
    // valueChanged is also emitted when the code sets a value, which is why OnInitDialog clears
    // the modified mark at its end.
    for (QSpinBox* spin : {m_spacing, m_angle, m_scaleX, m_scaleY, m_borderWidth, m_shadowDepth})
        connect(spin, &QSpinBox::valueChanged, this, [this] { SetModified(); });
    for (QSpinBox* spin : m_margins)
        connect(spin, &QSpinBox::valueChanged, this, [this] { SetModified(); });
    connect(m_charSet, &QComboBox::activated, this, [this] { SetModified(); });
    connect(m_border, &QButtonGroup::idClicked, this, [this] { SetModified(); });
    connect(m_alignment, &QButtonGroup::idClicked, this, [this] { SetModified(); });
    connect(m_relative, &QCheckBox::clicked, this, [this] { SetModified(); });
}

// Makes the page edit the given style instead of the default one; OnApply then leaves its result
// in m_style and does not touch the settings record. It must be called before OnInitDialog, which
// is what carries m_style to the controls.
void CPPageSubStyle::InitStyle(const QString& title, const STSStyle& style)
{
    m_title = title;
    m_style = style;
    m_defaultStyle = false;
}

// Shows m_style in the controls. The spin boxes hold whole numbers, so fractions are cut: a scale
// of 99.5 shows as 99, and Apply stores 99.
void CPPageSubStyle::OnInitDialog()
{
    const STSStyle& s = m_style;
    m_font->setText(FontCaption(s.fontName));
    // The last entry of the character set, so that 129 shows as HANGUL.
    m_charSet->setCurrentIndex(-1);
    for (int n = 0; n < m_charSet->count(); ++n)
        if (m_charSet->itemData(n).toInt() == s.charSet)
            m_charSet->setCurrentIndex(n);
    m_spacing->setValue(int(s.spacing));
    double angle = s.angleZ;
    // Brings the angle into the spin box's range of 0 to 359: -90 becomes 270, and 725 becomes 5.
    while (angle < 0)
        angle += 360;
    m_angle->setValue(int(std::fmod(angle, 360)));
    m_scaleX->setValue(int(s.scaleX));
    m_scaleY->setValue(int(s.scaleY));
    m_border->button(s.borderStyle == STSStyle::kBorderOpaqueBox ? 1 : 0)->setChecked(true);
    // The style has a width for each direction but the page has one field, so the larger is shown:
    // 2 and 3 show as 3, and Apply stores 3 for both. The shadow depth works the same way.
    m_borderWidth->setValue(int(std::max(s.outlineWidthX, s.outlineWidthY)));
    m_shadowDepth->setValue(int(std::max(s.shadowDepthX, s.shadowDepthY)));
    // Alignments 1 to 9 map to the ids 0 to 8. For any other value button() returns null and the
    // radio buttons stay as they were.
    if (QAbstractButton* alignment = m_alignment->button(s.alignment - 1))
        alignment->setChecked(true);
    const int margins[] = {s.margins.left(), s.margins.right(), s.margins.top(), s.margins.bottom()};
    for (size_t n = 0; n < m_margins.size(); ++n)
        m_margins[n]->setValue(margins[n]);
    m_relative->setCheckState(s.relativeTo == STSStyle::kRelativeToVideo     ? Qt::Checked
                              : s.relativeTo == STSStyle::kRelativeToPicture ? Qt::Unchecked
                                                                             : Qt::PartiallyChecked);
    for (size_t n = 0; n < m_swatches.size(); ++n) {
        // The swatch points into m_style itself, so a colour stored there by ChooseColor shows
        // after a repaint.
        m_swatches[n]->Attach(&m_style.colors[n]);
        // Without the block, a link still checked from before would copy this slider's value to
        // the others while they are being loaded.
        const QSignalBlocker block(m_alphas[n]);
        // The slider shows transparency and the style stores opacity, so the scale is reversed: an
        // alpha of 255 puts the slider at 0, and 55 puts it at 200. OnApply reverses it again
        // without loss.
        m_alphas[n]->setValue(kAlphaMost - s.alphas[n]);
    }
    m_link->setChecked(false);
    // Must come last, since filling the spin boxes above has marked the page modified.
    SetModified(false);
}

// Brings the sliders to one position when they are linked. `moved` is the index of the slider the
// user moved, which the others follow; a negative value means the link was just switched on, and
// they meet at their average. Positions 255, 255, 200 and 100 add up to 810 and give 202, the
// fraction being dropped.
void CPPageSubStyle::LinkAlphas(bool linked, int moved)
{
    if (!linked)
        return;
    int position = 0;
    if (moved < 0) {
        for (QSlider* slider : m_alphas)
            position += slider->value();
        position /= int(m_alphas.size());
    } else {
        position = m_alphas[size_t(moved)]->value();
    }
    for (QSlider* slider : m_alphas) {
        // The block keeps valueChanged from calling this method again for each slider that
        // follows.
        const QSignalBlocker block(slider);
        slider->setValue(position);
    }
}

// Writes the font into m_style at once, so the copy is already up to date when OnApply runs.
// Cancelling the dialog leaves the style, the caption and the modified mark alone.
void CPPageSubStyle::ChooseFont()
{
    QFont font;
    CopyStyleToLogFont(font, m_style);
    bool chosen = false;
    font = QFontDialog::getFont(&chosen, font, this, {}, QFontDialog::DontUseNativeDialog | QFontDialog::ScalableFonts);
    if (!chosen)
        return;
    m_font->setText(FontCaption(font.family()));
    CopyLogFontToStyle(m_style, font);
    SetModified();
}

void CPPageSubStyle::ChooseColor(size_t index)
{
    const QColor chosen =
        QColorDialog::getColor(ColorOf(m_style.colors[index]), this, {}, QColorDialog::DontUseNativeDialog);
    // A cancelled dialog returns an invalid colour.
    if (!chosen.isValid())
        return;
    m_style.colors[index] = MakeColorRef(uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue()));
    // The swatch reads the colour through its pointer, so a repaint is enough.
    m_swatches[index]->update();
    SetModified();
}

// Gathers the controls into m_style; the font and the colours are there already. Nothing here can
// be refused, so the sheet is never kept open by this page.
bool CPPageSubStyle::OnApply()
{
    STSStyle& s = m_style;
    if (m_charSet->currentIndex() >= 0)
        s.charSet = m_charSet->currentData().toInt();
    s.borderStyle = m_border->checkedId();
    // QMargins takes left, top, right, bottom, while m_margins holds left, right, top, bottom;
    // hence the indexes 0, 2, 1, 3.
    s.margins = QMargins(m_margins[0]->value(), m_margins[2]->value(), m_margins[1]->value(), m_margins[3]->value());
    s.spacing = m_spacing->value();
    s.angleZ = m_angle->value();
    s.scaleX = m_scaleX->value();
    s.scaleY = m_scaleY->value();
    // With no button checked the id is -1, and the style keeps the alignment it had.
    if (m_alignment->checkedId() >= 0)
        s.alignment = m_alignment->checkedId() + 1;
    s.relativeTo = m_relative->checkState() == Qt::Checked     ? STSStyle::kRelativeToVideo
                   : m_relative->checkState() == Qt::Unchecked ? STSStyle::kRelativeToPicture
                                                               : STSStyle::kRelativeAsDefaultStyle;
    s.outlineWidthX = s.outlineWidthY = m_borderWidth->value();
    s.shadowDepthX = s.shadowDepthY = m_shadowDepth->value();
    for (size_t n = 0; n < m_alphas.size(); ++n)
        s.alphas[n] = uint8_t(kAlphaMost - m_alphas[n]->value());
    // An unchanged style is neither stored nor reapplied. The record is written before reapply
    // runs, so whatever that reads from the settings is already the new style.
    if (m_defaultStyle && !(s == CurrentSettings().SPDefaultStyle)) {
        CurrentSettings().SPDefaultStyle = s;
        // Calling an empty std::function throws, so reapply may be left unset.
        if (reapply)
            reapply();
    }
    return true;
}
