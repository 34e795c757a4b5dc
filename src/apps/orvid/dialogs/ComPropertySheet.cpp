/*
 * Shows the property pages of COM objects as tabs with OK, Cancel and Apply. AddPages creates the
 * pages an object names, and AddPage ties each one to the shared site and activates it in a tab.
 * Pages report changes to the site, which passes them to the sheet to switch the Apply button. A
 * tab's index is also its page's index in m_pages, so the two must grow together.
 */
#include "apps/orvid/dialogs/ComPropertySheet.h"

#include "platform/graph/ClassRegistry.h"
#include "platform/ui/UiString.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr UiString kOkText{"OK", "确定", "確定"};
constexpr UiString kCancelText{"Cancel", "取消", "取消"};
constexpr UiString kApplyText{"&Apply", "应用(&A)", "套用(&A)"};

} // namespace

/// What every page of the sheet reports to.
class CComPropertySheet::Site final : public CUnknown, public IPropertyPageSite {
public:
    explicit Site(CComPropertySheet* sheet) : m_sheet(sheet) {}

    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IPropertyPageSite>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }

    void OnStatusChange(uint32_t flags) override
    {
        // Pages hold the site by reference count and may outlive the sheet; after Leave their
        // reports are dropped.
        if (!m_sheet)
            return;
        if (flags & PROPPAGESTATUS_DIRTY)
            m_sheet->OnSetDirty(true);
        // Handled last, so a report with both flags leaves the page unmodified.
        if (flags & PROPPAGESTATUS_VALIDATE)
            m_sheet->OnSetDirty(false);
    }

    void Leave() { m_sheet = nullptr; }

private:
    CComPropertySheet* m_sheet;
};

struct CComPropertySheet::Page {
    ComPtr<IPropertyPage> page;
    // Owned by the tab widget once it is added as a tab.
    QWidget* holder = nullptr;
    bool modified = false;
};

CComPropertySheet::CComPropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), m_site(MakeCom<Site>(this)), m_tabs(new QTabWidget)
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox;
    m_texts.With(buttons->addButton(QString(), QDialogButtonBox::AcceptRole), &QAbstractButton::setText, kOkText)
        ->setDefault(true);
    m_texts.Set(*buttons->addButton(QString(), QDialogButtonBox::RejectRole), &QAbstractButton::setText, kCancelText);
    m_apply =
        m_texts.With(buttons->addButton(QString(), QDialogButtonBox::ApplyRole), &QAbstractButton::setText, kApplyText);
    m_apply->setEnabled(false);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        ApplyPages();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        ApplyPages();
        m_apply->setEnabled(false);
    });
    connect(m_tabs, &QTabWidget::currentChanged, this, &CComPropertySheet::OnPageShown);
}

CComPropertySheet::~CComPropertySheet()
{
    // The site is cut off first, so that a page reporting a change while it closes cannot reach a
    // sheet being destroyed. The holders still exist here, as Qt deletes child widgets only in the
    // base destructor.
    m_site->Leave();
    for (const std::unique_ptr<Page>& page : m_pages) {
        page->page->Deactivate();
        page->page->SetObjects({});
        page->page->SetPageSite(nullptr);
    }
}

// Returns how many pages were added, 0 for an object that names none. Further calls append their
// pages after the existing ones.
int CComPropertySheet::AddPages(const ComPtr<IUnknown>& object)
{
    const auto specify = ComQuery<ISpecifyPropertyPages>(object);
    if (!specify)
        return 0;
    // Keeps the object alive as long as the sheet.
    m_objects.push_back(object);
    const auto makes = ComQuery<ISpecifyPropertyPages2>(object);
    int added = 0;
    for (const CLSID& clsid : specify->GetPages()) {
        // The object may make the page itself; if it does not, the class registry is asked.
        ComPtr<IPropertyPage> page = makes ? makes->CreatePage(clsid) : nullptr;
        if (!page)
            if (const std::optional<FilterRegistration> registered = FindClass(clsid))
                if (const Result<ComPtr<IUnknown>> made = registered->Create())
                    page = ComQuery<IPropertyPage>(*made);
        // A page that cannot be made is left out; the others still show.
        if (page && AddPage(page, object))
            ++added;
    }
    return added;
}

bool CComPropertySheet::AddPage(const ComPtr<IPropertyPage>& page, const ComPtr<IUnknown>& object)
{
    if (!page || !object)
        return false;
    // The page gets its site and object before it is activated, so that its window can show the
    // object's values from the start.
    page->SetPageSite(m_site.Get());
    page->SetObjects({object});
    auto entry = std::make_unique<Page>();
    entry->page = page;
    entry->holder = new QWidget;
    auto* layout = new QVBoxLayout(entry->holder);
    layout->setContentsMargins(4, 4, 4, 4);
    const PropertyPageInfo info = page->GetPageInfo();
    page->Activate(*entry->holder, QRect(QPoint(), info.size));
    page->Show(true);
    // The first tab emits currentChanged at once, before its entry is in m_pages; the range check
    // in OnPageShown catches that.
    m_tabs->addTab(entry->holder, info.title);
    m_pages.push_back(std::move(entry));
    return true;
}

int CComPropertySheet::PageCount() const
{
    return int(m_pages.size());
}

void CComPropertySheet::OnSetDirty(bool dirty)
{
    // The site is shared and does not say which page reports, so the change is booked to the page
    // in view. The index is -1 while there is no tab.
    const int shown = m_tabs->currentIndex();
    if (shown < 0 || shown >= int(m_pages.size()))
        return;
    m_pages[size_t(shown)]->modified = dirty;
    m_apply->setEnabled(dirty);
}

bool CComPropertySheet::IsApplyEnabled() const
{
    return m_apply->isEnabled();
}

void CComPropertySheet::OnPageShown(int index)
{
    if (index < 0 || index >= int(m_pages.size()))
        return;
    Page& page = *m_pages[size_t(index)];
    // The page itself is asked, so its own answer replaces the flag kept from earlier reports.
    page.modified = page.page->IsPageDirty();
    m_apply->setEnabled(page.modified);
}

// Covers the pages in the background too, not only the one in view, and skips those without
// changes. The Apply button is left to the caller.
void CComPropertySheet::ApplyPages()
{
    for (const std::unique_ptr<Page>& page : m_pages) {
        if (page->page->IsPageDirty())
            page->page->Apply();
        page->modified = false;
    }
}
