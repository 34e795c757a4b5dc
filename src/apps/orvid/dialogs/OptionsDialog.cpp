/*
 * Shows a `QuelvoPPOption` page in a modal dialog where OK and the Apply button both end in
 * Apply(), which calls the page's OnApply when the page reports a change.
 */
#include "apps/orvid/dialogs/OptionsDialog.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

/// Room for the page's three groups without a scroll bar.
constexpr QSize kOptionsDialogSize(520, 460);

} // namespace

COptionsDialog::COptionsDialog(Profile settings, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(Tr(kOptionsTitleText));
    auto* layout = new QVBoxLayout(this);
    m_page = new QuelvoPPOption(std::move(settings), this);
    layout->addWidget(m_page);
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    for (QAbstractButton* button : buttons->buttons())
        button->setIcon(QIcon());
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The button box signals accepted and rejected for OK and Cancel; Apply has a role of its own
    // that triggers neither, so its click is connected here.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &COptionsDialog::Apply);
    resize(kOptionsDialogSize);
}

void COptionsDialog::Run()
{
    // exec() returns once the window has closed, so after OK a failed save is told without
    // bringing the page back.
    if (exec() == QDialog::Accepted)
        Apply();
}

void COptionsDialog::Apply()
{
    if (m_page->IsModified() && !m_page->OnApply())
        QMessageBox::warning(this, Tr(kOptionsTitleText), Tr(kOptionsNotSavedText));
}
