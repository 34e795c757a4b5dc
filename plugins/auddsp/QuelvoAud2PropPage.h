#pragma once

#include "QuelvoAud2.h"

#include <QLineEdit>
#include <QPointer>

/// Edits the scale factor: the stored one, and that of the object if the page has been given one.
class CQuelvoAud2PropPage final : public CUnknown, public IPropertyPage {
public:
    ~CQuelvoAud2PropPage() override { delete m_window; }

    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT SetObjects(const std::vector<ComPtr<IUnknown>>& objects) override;
    PropertyPageInfo GetPageInfo() const override;
    HRESULT Activate(QWidget& parent, const QRect& place) override;
    HRESULT Deactivate() override;
    HRESULT Show(bool visible) override;
    HRESULT Move(const QRect& place) override;
    bool IsPageDirty() const override { return m_dirty; }
    HRESULT Apply() override;

private:
    void OnEdited(const QString& text);

    ModuleUse m_moduleUse;
    ComPtr<IPropertyPageSite> m_site;
    ComPtr<IQuelvoAud2> m_object;
    /// Owned, but a parent that goes while the page is active takes it along.
    QPointer<QWidget> m_window;
    /// What the edit box shows; it outlasts the window.
    QString m_text;
    bool m_dirty = false;
};
