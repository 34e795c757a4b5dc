/*
 * Builds a tab for each subtitle style it is given and keeps a name-to-page list beside the tab
 * widget, so that lookups and the collected result go by the style's own name. The constructor
 * fills the pages, accept() has them apply their fields, and Styles() then reads them back into a
 * map.
 */
#include "apps/orvid/dialogs/SubtitleStylesDlg.h"

#include "apps/orvid/dialogs/PPageSubStyle.h"
#include "platform/ui/UiString.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr UiString kStylesTitleText{"Styles...", "样式...", "樣式..."};

} // namespace

CSubtitleStylesDlg::CSubtitleStylesDlg(const std::map<QString, STSStyle>& styles, const QString& current,
                                       QWidget* parent)
    : QDialog(parent), m_tabs(new QTabWidget(this))
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kStylesTitleText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    for (const auto& [name, style] : styles) {
        // Created without a parent; addTab() hands the page to the tab widget, which deletes it
        // with the dialog.
        auto* page = new CPPageSubStyle;
        page->InitStyle(name, style);
        page->OnInitDialog();
        m_tabs->addTab(page, name);
        m_pages.emplace_back(name, page);
        if (name == current)
            m_tabs->setCurrentWidget(page);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CPPageSubStyle* CSubtitleStylesDlg::Page(const QString& name) const
{
    for (const auto& [pageName, page] : m_pages)
        if (pageName == name)
            return page;
    return nullptr;
}

QString CSubtitleStylesDlg::CurrentName() const
{
    // With no styles there is no tab: the index is -1 and the name comes back empty.
    return m_tabs->tabText(m_tabs->currentIndex());
}

std::map<QString, STSStyle> CSubtitleStylesDlg::Styles() const
{
    std::map<QString, STSStyle> styles;
    for (const auto& [name, page] : m_pages)
        styles[name] = page->Style();
    return styles;
}

void CSubtitleStylesDlg::accept()
{
    // The first refusal ends the loop, so the pages before it have already applied their fields
    // while the dialog stays open.
    for (const auto& [name, page] : m_pages) {
        if (!page->OnApply()) {
            m_tabs->setCurrentWidget(page);
            return;
        }
    }
    QDialog::accept();
}
