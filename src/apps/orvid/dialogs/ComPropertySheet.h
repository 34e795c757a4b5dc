#pragma once

#include "platform/ui/LanguageTexts.h"

// A sheet of the property pages that filters offer: each page in a tab of its own, with OK, Cancel and Apply. Apply
// is enabled while the shown page says it has changes.

#include "platform/graph/PropertyPages.h"

#include <QDialog>

#include <memory>
#include <vector>

class QPushButton;
class QTabWidget;

class CComPropertySheet : public QDialog {
public:
    explicit CComPropertySheet(const QString& caption, QWidget* parent = nullptr);
    ~CComPropertySheet() override;

    /// Adds the pages that the object lists and that can be made; returns how many.
    int AddPages(const ComPtr<IUnknown>& object);
    /// False for a null page or object.
    bool AddPage(const ComPtr<IPropertyPage>& page, const ComPtr<IUnknown>& object);
    int PageCount() const;

    /// Marks the shown page as changed or not, which enables Apply or disables it.
    void OnSetDirty(bool dirty);
    bool IsApplyEnabled() const;

private:
    class Site;
    struct Page;

    void ApplyPages();
    void OnPageShown(int index);

    ComPtr<Site> m_site;
    std::vector<ComPtr<IUnknown>> m_objects;
    std::vector<std::unique_ptr<Page>> m_pages;
    QTabWidget* m_tabs;
    QPushButton* m_apply;
    LanguageTexts m_texts{*this};
};
