/*
 * Runs a settings window as a property page. The page owns the window and checks the order of
 * calls: objects and a site first, then activation, which builds the controls inside the host's
 * widget, and deactivation, which takes them down again. The window survives deactivation and is
 * deleted when the objects are cleared or the page is destroyed. Edits mark it dirty and tell the
 * site, and applying them clears the mark.
 */
#include "filters/decoders/pages/InternalPropertyPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>

template <class Control, class... Arguments>
void CInternalPropertyPageWnd::BecomeDirtyOn(void (Control::*signal)(Arguments...))
{
    // Scroll bars are sliders too in Qt, but moving one changes no setting.
    for (Control* control : findChildren<Control*>()) {
        if (!qobject_cast<QScrollBar*>(control))
            connect(control, signal, this, [this] { SetDirty(true); });
    }
}

bool CInternalPropertyPageWnd::CreateInSite(IPropertyPageSite& site, QWidget& parent, const QRect& place)
{
    m_site = &site;
    setParent(&parent);
    if (!BuildControls()) {
        DestroyControls();
        return false;
    }
    // Connected after the controls are built, so that filling them in does not count as an edit.
    BecomeDirtyOn(&QAbstractButton::clicked);
    BecomeDirtyOn(&QAbstractSlider::valueChanged);
    BecomeDirtyOn(&QComboBox::currentIndexChanged);
    BecomeDirtyOn(&QLineEdit::textEdited);
    BecomeDirtyOn(&QSpinBox::valueChanged);

    // The page sizes are for a small font; text that wraps needs more.
    const QSize size = place.size().expandedTo(minimumSizeHint());
    // `heightForWidth` gives -1 when the height does not depend on the width; the minimum hint
    // then wins.
    setMinimumHeight(std::max(heightForWidth(size.width()), minimumSizeHint().height()));
    setGeometry({place.topLeft(), size});
    if (parent.layout())
        parent.layout()->addWidget(this);
    show();
    return true;
}

void CInternalPropertyPageWnd::DestroyControls()
{
    m_site = nullptr;
    setParent(nullptr);
    // A deleted child removes itself from `children()`, so the list is read afresh each turn.
    while (!children().isEmpty())
        delete children().first();
}

void CInternalPropertyPageWnd::SetDirty(bool dirty)
{
    m_dirty = dirty;
    if (dirty && m_site)
        m_site->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

CInternalPropertyPage::~CInternalPropertyPage()
{
    delete m_window;
}

void* CInternalPropertyPage::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IPropertyPage>(this, iid))
        return found;
    return CUnknown::NonDelegatingQueryInterface(iid);
}

HRESULT CInternalPropertyPage::SetPageSite(IPropertyPageSite* site)
{
    // Setting and clearing must alternate: a second site without a null in between is refused, and
    // so is a second null.
    if (bool(site) == bool(m_site))
        return E_UNEXPECTED;
    m_site = site;
    return S_OK;
}

HRESULT CInternalPropertyPage::SetObjects(const std::vector<ComPtr<IUnknown>>& objects)
{
    if (objects.empty() == m_objects.empty())
        return E_UNEXPECTED;
    if (objects.empty()) {
        if (m_window)
            m_window->DisconnectObjects();
        delete m_window;
    } else {
        auto window = NewSettingsWindow();
        // On failure `window` destroys the new window and the page stays without objects, so the
        // call can be repeated.
        if (!window->ConnectObjects(objects))
            return E_FAIL;
        m_window = window.release();
    }
    m_objects = objects;
    return S_OK;
}

HRESULT CInternalPropertyPage::Activate(QWidget& parent, const QRect& place)
{
    if (!m_window || m_window->HasControls() || !m_site)
        return E_UNEXPECTED;
    return m_window->CreateInSite(*m_site, parent, place) ? S_OK : E_FAIL;
}

HRESULT CInternalPropertyPage::Deactivate()
{
    if (!m_window || !m_window->HasControls())
        return E_UNEXPECTED;
    m_window->TearDownControls();
    m_window->DestroyControls();
    return S_OK;
}

HRESULT CInternalPropertyPage::Show(bool visible)
{
    if (!m_window)
        return E_UNEXPECTED;
    m_window->setVisible(visible && m_window->HasControls());
    return S_OK;
}

HRESULT CInternalPropertyPage::Move(const QRect& place)
{
    if (!m_window)
        return E_UNEXPECTED;
    m_window->setGeometry(place);
    return S_OK;
}

HRESULT CInternalPropertyPage::Apply()
{
    if (!m_window || !m_site)
        return E_UNEXPECTED;
    // If `ApplyChanges` refuses, the page stays dirty and the next call tries again.
    if (m_window->IsDirty() && m_window->ApplyChanges())
        m_window->SetDirty(false);
    return S_OK;
}
