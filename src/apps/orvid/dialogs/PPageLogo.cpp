/*
 * Previews either a built-in logo or an image file and stores the choice when applied.
 * ShowInternal and ShowExternal are the two states: each sets the picture, the credit and the
 * radio button together, and the other controls and OnInitDialog end in one of them. The built-in
 * logo is held as a position in BuiltInLogoIds and the file path in the read-only edit, so
 * switching kinds doesn't lose the choice made for the other.
 */
#include "apps/orvid/dialogs/PPageLogo.h"

#include "apps/orvid/dialogs/BuiltInLogos.h"
#include "apps/orvid/dialogs/PPageGeneral.h"
#include "settings/Settings.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr UiString kInternalText{"Internal:", "内置：", "內建："};
constexpr UiString kExternalText{"External:", "外部：", "外部："};
constexpr UiString kBrowseText{"Browse...", "浏览...", "瀏覽..."};
constexpr UiString kNextText{"Next logo", "下一个标志", "下一個標誌"};
constexpr UiString kPreviousText{"Previous logo", "上一个标志", "上一個標誌"};
constexpr UiString kImagesText{"Images", "图像", "影像"};
constexpr UiString kAllFilesText{"All files", "所有文件", "所有檔案"};

constexpr QSize kPreviewSize{330, 190};

} // namespace

CPPageLogo::CPPageLogo() : CPPageBase(kPageLogo, {"Player::Logo", "播放器::标志", "播放器::標誌"})
{
    auto* layout = new QVBoxLayout(this);
    m_preview = new QLabel(this);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setMinimumSize(kPreviewSize);
    m_preview->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(m_preview, 1);

    auto* grid = new QGridLayout;
    m_kind = new QButtonGroup(this);
    auto* internal = m_texts.With(new QRadioButton(this), &QAbstractButton::setText, kInternalText);
    auto* external = m_texts.With(new QRadioButton(this), &QAbstractButton::setText, kExternalText);
    // The ids 0 and 1 are what ShowInternal and ShowExternal look up and what OnApply compares
    // with checkedId.
    m_kind->addButton(internal, 0);
    m_kind->addButton(external, 1);
    // A horizontal up-down control: its left arrow is the negative step.
    auto* left = new QToolButton(this);
    left->setArrowType(Qt::LeftArrow);
    m_texts.Set(*left, &QWidget::setAccessibleName, kNextText);
    auto* right = new QToolButton(this);
    right->setArrowType(Qt::RightArrow);
    m_texts.Set(*right, &QWidget::setAccessibleName, kPreviousText);
    auto* arrows = new QHBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(left);
    arrows->addWidget(right);
    arrows->addStretch();
    m_credit = new QLabel(this);
    m_credit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(KeepRoomBeyondText(m_texts, internal), 0, 0);
    grid->addLayout(arrows, 0, 1);
    grid->addWidget(m_credit, 0, 2);
    // The credit stands only beside a built-in logo.
    m_texts.Set([this] {
        // ShowExternal clears the credit, so an empty one has to stay empty when the language
        // changes.
        if (!m_credit->text().isEmpty())
            m_credit->setText(BuiltInLogoCredit(CurrentId()));
    });
    m_file = new QLineEdit(this);
    m_file->setReadOnly(true);
    m_texts.Set(*m_file, &QWidget::setAccessibleName, kExternalText);
    auto* browse = m_texts.With(new QPushButton(this), &QAbstractButton::setText, kBrowseText);
    grid->addWidget(KeepRoomBeyondText(m_texts, external), 1, 0);
    grid->addWidget(m_file, 1, 1, 1, 2);
    grid->addWidget(browse, 1, 3);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    connect(internal, &QRadioButton::clicked, this, [this] { ShowInternal(); });
    connect(external, &QRadioButton::clicked, this, [this] { ShowExternal(); });
    connect(left, &QToolButton::clicked, this, [this] { Step(-1); });
    connect(right, &QToolButton::clicked, this, [this] { Step(1); });
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString filter = Tr(kImagesText) + QStringLiteral(" (*.bmp *.jpg *.gif *.png);;") + Tr(kAllFilesText) +
                               QStringLiteral(" (*)");
        const QString file =
            QFileDialog::getOpenFileName(this, {}, m_file->text(), filter, nullptr, QFileDialog::DontUseNativeDialog);
        // A cancelled dialog returns an empty name, and the old path and choice stay. Picking a
        // file also switches the page to the external logo.
        if (file.isEmpty())
            return;
        m_file->setText(file);
        ShowExternal();
    });
}

void CPPageLogo::OnInitDialog()
{
    const AppSettings& s = CurrentSettings();
    m_file->setText(s.LogoFile);
    const std::span<const int> ids = BuiltInLogoIds();
    // A stored id that is none of ours falls back to the default logo.
    auto found = std::ranges::find(ids, s.LogoID2);
    if (found == ids.end())
        found = std::ranges::find(ids, kDefaultLogoId);
    // CurrentId indexes with this position unchecked, so the default id has to be in the list.
    m_current = size_t(found - ids.begin());
    // Both calls mark the page as modified; CPPageSheet::Show clears that mark after OnInitDialog
    // returns.
    if (s.LogoExt)
        ShowExternal();
    else
        ShowInternal();
}

int CPPageLogo::CurrentId() const
{
    return BuiltInLogoIds()[m_current];
}

void CPPageLogo::Step(int delta)
{
    const size_t count = BuiltInLogoIds().size();
    // Adding `count` before subtracting keeps the unsigned position from going below zero. With
    // five logos, a positive step from position 0 gives (0 + 5 - 1) % 5 = 4, and a negative one
    // from 4 gives 5 % 5 = 0.
    m_current = delta < 0 ? (m_current + 1) % count : (m_current + count - 1) % count;
    ShowInternal();
}

void CPPageLogo::ShowInternal()
{
    const QImage logo = BuiltInLogo(CurrentId());
    m_preview->setPixmap(QPixmap::fromImage(logo));
    m_credit->setText(BuiltInLogoCredit(CurrentId()));
    // Needed when an arrow is pressed while the external logo is chosen. setChecked doesn't emit
    // clicked, so this can't call back into ShowInternal.
    m_kind->button(0)->setChecked(true);
    SetModified();
}

void CPPageLogo::ShowExternal()
{
    // A file that cannot be read shows an empty preview, and is still stored.
    const QImage logo = ChosenLogo(true, m_file->text(), 0);
    const QPixmap shown = QPixmap::fromImage(logo);
    // Only a picture larger than the label is scaled, with its proportions kept: in a label of 330
    // by 190, one of 660 by 190 becomes 330 by 95, while one of 100 by 100 stays as it is.
    m_preview->setPixmap(shown.width() > m_preview->width() || shown.height() > m_preview->height()
                             ? shown.scaled(m_preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : shown);
    m_credit->clear();
    m_kind->button(1)->setChecked(true);
    SetModified();
}

bool CPPageLogo::OnApply()
{
    AppSettings& s = CurrentSettings();
    s.LogoExt = m_kind->checkedId() == 1;
    s.LogoFile = m_file->text();
    s.LogoID2 = CurrentId();
    // Comes after the three fields are stored, since the view is to show the stored logo.
    if (reloadLogo)
        reloadLogo();
    return true;
}
