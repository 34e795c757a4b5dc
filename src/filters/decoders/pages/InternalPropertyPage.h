#pragma once

#include "platform/graph/PropertyPages.h"

#include <QPointer>
#include <QWidget>

/// The window of a page of settings. It lives as long as the page has objects; its controls only while the page is
/// active. A derived class also has `static PropertyPageInfo PageInfo()`.
class CInternalPropertyPageWnd : public QWidget {
public:
    using Objects = std::vector<ComPtr<IUnknown>>;

    /// Takes the interfaces that the window needs; false when they are not there.
    virtual bool ConnectObjects(const Objects&) { return true; }
    virtual void DisconnectObjects() {}
    /// Creates the layout and the controls, and loads the values into them.
    virtual bool BuildControls() { return true; }
    /// The controls are about to be destroyed.
    virtual void TearDownControls() {}
    /// Writes the values to the objects. The controls exist only if `HasControls`.
    virtual bool ApplyChanges() { return true; }

    /// From then on, whatever changes in a button, list, slider or edit box makes the window dirty.
    bool CreateInSite(IPropertyPageSite& site, QWidget& parent, const QRect& place);
    void DestroyControls();
    bool HasControls() const { return m_site != nullptr; }

    void SetDirty(bool dirty);
    bool IsDirty() const { return m_dirty; }

protected:
    /// The first of the objects that has the interface.
    template <class Interface>
    static ComPtr<Interface> FirstWith(const Objects& objects)
    {
        for (IUnknown* object : objects) {
            if (auto found = ComQuery<Interface>(object))
                return found;
        }
        return nullptr;
    }

private:
    template <class Control, class... Arguments>
    void BecomeDirtyOn(void (Control::*signal)(Arguments...));

    ComPtr<IPropertyPageSite> m_site;
    bool m_dirty = false;
};

/// The property page that hosts a settings window.
class CInternalPropertyPage : public CUnknown, public IPropertyPage {
public:
    ~CInternalPropertyPage() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    HRESULT SetPageSite(IPropertyPageSite* site) override;
    HRESULT SetObjects(const std::vector<ComPtr<IUnknown>>& objects) override;
    HRESULT Activate(QWidget& parent, const QRect& place) override;
    HRESULT Deactivate() override;
    HRESULT Show(bool visible) override;
    HRESULT Move(const QRect& place) override;
    bool IsPageDirty() const override { return m_window && m_window->IsDirty(); }
    HRESULT Apply() override;

private:
    virtual std::unique_ptr<CInternalPropertyPageWnd> NewSettingsWindow() = 0;

    ComPtr<IPropertyPageSite> m_site;
    std::vector<ComPtr<IUnknown>> m_objects;
    /// Owned, but a parent that goes while the page is active takes it along.
    QPointer<CInternalPropertyPageWnd> m_window;
};

template <class Window>
class CInternalPropertyPageTempl final : public CInternalPropertyPage {
public:
    PropertyPageInfo GetPageInfo() const override { return Window::PageInfo(); }

private:
    std::unique_ptr<CInternalPropertyPageWnd> NewSettingsWindow() override { return std::make_unique<Window>(); }
};
