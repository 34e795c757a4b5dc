/*
 * Shows what an `IORVVideoDecFilter` reports about hardware decoding, as disabled text fields in a
 * group box. The texts are fetched once, when the controls are built, and nothing is written back
 * to the filter.
 */
#include "filters/decoders/pages/ORVVideoDecSettingsWnd.h"

#include "platform/ui/UiString.h"
#include "util/GuidText.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

namespace {

constexpr UiString kDxvaSettingsText{"DXVA settings"};
constexpr UiString kDxvaModeText{"DXVA Mode"};
constexpr UiString kVideoCardText{"Video card"};

void AddReadOnlyRow(QFormLayout& form, const UiString& label, const QString& value)
{
    auto* edit = new QLineEdit(value);
    edit->setEnabled(false);
    form.addRow(Tr(label), edit);
}

} // namespace

bool CORVVideoDecSettingsWnd::ConnectObjects(const Objects& objects)
{
    m_filter = FirstWith<IORVVideoDecFilter>(objects);
    return m_filter != nullptr;
}

bool CORVVideoDecSettingsWnd::BuildControls()
{
    auto* group = new QGroupBox(Tr(kDxvaSettingsText));
    QFormLayout& form = *new QFormLayout(group);
    // Without a decoder id the whole row is left out, so the form may hold just the video card.
    if (const std::optional<GUID> mode = m_filter->GetDxvaDecoderId())
        AddReadOnlyRow(form, kDxvaModeText, DescribeDxvaMode(*mode));
    AddReadOnlyRow(form, kVideoCardText, m_filter->GetVideoCardText());

    auto* column = new QVBoxLayout(this);
    column->addWidget(group);
    // The stretch takes the spare height, so the group stays at the top.
    column->addStretch();
    return true;
}
