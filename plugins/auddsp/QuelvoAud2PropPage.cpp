/*
 * Shows the scale factor in a small settings page and stores what the user enters. Activate builds
 * the window, and each edit goes through OnEdited into m_text, which outlives the window. Apply
 * parses that text, checks its range, and hands the factor to the key store and to the plug-in
 * object, if SetObjects found one.
 */
#include "QuelvoAud2PropPage.h"

#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

#include <charconv>

namespace {

constexpr QSize kPageSize{220, 198};
constexpr int kEditWidth = 81;
constexpr int kLongestText = 1024;

/// The number that the text begins with, else 1.
double ParseFactor(const QString& text)
{
    const QString trimmed = text.trimmed();
    // from_chars takes neither leading space nor plus sign, and leaves the 1 alone when it finds
    // no number: "+0.5x" gives 0.5, "abc" gives 1.
    const std::string digits = trimmed.mid(trimmed.startsWith(u'+')).toStdString();
    double factor = 1;
    std::from_chars(digits.data(), digits.data() + digits.size(), factor);
    return factor;
}

} // namespace

void* CQuelvoAud2PropPage::NonDelegatingQueryInterface(const IID& iid)
{
    return FindInterface<IUnknown, IPropertyPage>(this, iid);
}

HRESULT CQuelvoAud2PropPage::SetPageSite(IPropertyPageSite* site)
{
    // Another site is accepted only after the present one was cleared with null.
    if (site && m_site)
        return E_UNEXPECTED;
    m_site = site;
    return S_OK;
}

HRESULT CQuelvoAud2PropPage::SetObjects(const std::vector<ComPtr<IUnknown>>& objects)
{
    if (const auto found = std::ranges::find_if(objects, ComQuery<IQuelvoAud2>); found != objects.end())
        m_object = ComQuery<IQuelvoAud2>(*found);
    return S_OK;
}

PropertyPageInfo CQuelvoAud2PropPage::GetPageInfo() const
{
    return {QString("%1 Plug-in").arg(kEdition.name), kPageSize};
}

HRESULT CQuelvoAud2PropPage::Activate(QWidget& parent, const QRect& place)
{
    if (m_window)
        return E_UNEXPECTED;
    // Text that was edited but not applied comes back as typed; otherwise the object's factor goes
    // before the stored one.
    if (!m_dirty)
        m_text = QString::number(m_object ? m_object->GetScaleFactor() : LoadScaleFactor(), 'f', 2);
    auto* edit = new QLineEdit(m_text);
    edit->setMaxLength(kLongestText);
    edit->setFixedWidth(kEditWidth);
    // Connected after the first text is set, so that filling the field does not count as an edit.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this](const QString& text) { OnEdited(text); });

    m_window = new QWidget(&parent);
    auto* layout = new QVBoxLayout(m_window);
    layout->addWidget(new QLabel("Scale Factor (0.0 to 1.0):"));
    layout->addWidget(edit);
    layout->addStretch();
    if (parent.layout())
        parent.layout()->addWidget(m_window);
    Move(place);
    return Show(true);
}

HRESULT CQuelvoAud2PropPage::Deactivate()
{
    if (!m_window)
        return E_UNEXPECTED;
    delete m_window;
    return S_OK;
}

HRESULT CQuelvoAud2PropPage::Show(bool visible)
{
    if (m_window)
        m_window->setVisible(visible);
    return m_window ? S_OK : E_UNEXPECTED;
}

HRESULT CQuelvoAud2PropPage::Move(const QRect& place)
{
    if (m_window)
        m_window->setGeometry(place);
    return m_window ? S_OK : E_UNEXPECTED;
}

void CQuelvoAud2PropPage::OnEdited(const QString& text)
{
    m_text = text;
    // The exchange stands first, so an edit is recorded even without a site. The site hears only
    // of the first edit until Apply succeeds.
    if (!std::exchange(m_dirty, true) && m_site)
        m_site->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

HRESULT CQuelvoAud2PropPage::Apply()
{
    // With neither window nor edit, m_text may still be empty, which would parse as 1 and replace
    // the stored factor.
    if (!m_window && !m_dirty)
        return S_OK;
    const double factor = ParseFactor(m_text);
    // Put as a negation so that NaN, which the text "nan" gives, is refused as well.
    if (!(factor >= 0 && factor <= 1)) {
        QMessageBox::warning(m_window, {}, "You must enter a scale factor between 0.0 and 1.0");
        return E_FAIL;
    }
    SaveScaleFactor(factor);
    if (m_object)
        m_object->SetScaleFactor(factor);
    m_dirty = false;
    return S_OK;
}
