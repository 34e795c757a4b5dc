/*
 * Two property pages edit a capture device through a common base: one shows a camera's controls,
 * the other a single compressor value. The host gives a page its objects first, because activating
 * it builds the editors from whatever those objects report then. Edits stay in the page, which
 * marks itself dirty and tells its site; the device hears nothing until Apply calls the page's
 * Store. Store looks the interface up among the objects again instead of keeping it from Build.
 */
#include "capture/CapturePages.h"

#include "capture/Compressors.h"
#include "platform/stock/capture/VideoCapture.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>

namespace {

constexpr QSize kPageSize{360, 240};

/// What both pages share: the site, the objects, the widget and the changed mark.
class CBasePage : public CUnknown, public IPropertyPage {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override
    {
        if (void* found = FindInterface<IPropertyPage>(this, iid))
            return found;
        return CUnknown::NonDelegatingQueryInterface(iid);
    }

    HRESULT SetPageSite(IPropertyPageSite* site) override
    {
        m_site = site;
        return S_OK;
    }

    HRESULT SetObjects(const std::vector<ComPtr<IUnknown>>& objects) override
    {
        m_objects = objects;
        return S_OK;
    }

    // Needs SetObjects first, since Build reads the objects. A second call without Deactivate
    // between gives E_UNEXPECTED. When the parent has a layout, the layout places the page and
    // `place` is not used.
    HRESULT Activate(QWidget& parent, const QRect& place) override
    {
        if (m_widget)
            return E_UNEXPECTED;
        m_widget = new QWidget(&parent);
        if (parent.layout())
            parent.layout()->addWidget(m_widget);
        else
            m_widget->setGeometry(place);
        Build(*m_widget);
        return S_OK;
    }

    HRESULT Deactivate() override
    {
        if (!m_widget)
            return E_UNEXPECTED;
        // Deleting the widget clears the QPointer, so the page can be activated again. The editors
        // and their signal connections go with it.
        delete m_widget.data();
        return S_OK;
    }

    HRESULT Show(bool visible) override
    {
        if (!m_widget)
            return E_UNEXPECTED;
        m_widget->setVisible(visible);
        return S_OK;
    }

    HRESULT Move(const QRect& place) override
    {
        if (!m_widget)
            return E_UNEXPECTED;
        m_widget->setGeometry(place);
        return S_OK;
    }

    bool IsPageDirty() const override { return m_dirty; }

    // Without edits this returns S_OK and leaves the device alone. Otherwise the result is that of
    // Store.
    HRESULT Apply() override
    {
        if (!m_dirty)
            return S_OK;
        const HRESULT applied = Store();
        // Cleared before the site is told, so a site that asks IsPageDirty during the call gets
        // the new state.
        m_dirty = false;
        if (m_site)
            m_site->OnStatusChange(PROPPAGESTATUS_VALIDATE);
        return applied;
    }

protected:
    // Gives the first object, in the order of SetObjects, that has the interface, or null when
    // none has.
    template <class Interface>
    ComPtr<Interface> Edited() const
    {
        for (const ComPtr<IUnknown>& object : m_objects)
            if (auto found = ComQuery<Interface>(object))
                return found;
        return nullptr;
    }

    void Changed()
    {
        m_dirty = true;
        if (m_site)
            m_site->OnStatusChange(PROPPAGESTATUS_DIRTY);
    }

    virtual void Build(QWidget& page) = 0;
    virtual HRESULT Store() = 0;

private:
    ComPtr<IPropertyPageSite> m_site;
    std::vector<ComPtr<IUnknown>> m_objects;
    // A QPointer, because the parent widget owns the page and may delete it first; the other
    // methods then find null and give E_UNEXPECTED.
    QPointer<QWidget> m_widget;
    bool m_dirty = false;
};

class CCameraAdjustPage final : public CBasePage {
public:
    PropertyPageInfo GetPageInfo() const override { return {Tr(kCameraAdjustTitle), kPageSize}; }

private:
    void Build(QWidget& page) override
    {
        auto* form = new QFormLayout(&page);
        const ComPtr<ICameraControls> camera = Edited<ICameraControls>();
        m_controls = camera ? camera->Controls() : std::vector<CameraControl>{};
        m_values.clear();
        if (m_controls.empty())
            form->addRow(new QLabel(Tr(kNoControlsText)));
        for (const CameraControl& control : m_controls) {
            m_values.push_back(control.value);
            // The position in m_controls too, as each control adds one value; Set and Store rely
            // on the two lists running in parallel.
            const size_t index = m_values.size() - 1;
            if (control.isSwitch) {
                auto* check = new QCheckBox(control.name);
                check->setChecked(control.value != 0);
                // Connected after the starting value is set, so that filling the page does not
                // mark it dirty. The sliders below keep the same order.
                QObject::connect(check, &QCheckBox::toggled, check, [this, index](bool on) { Set(index, on ? 1 : 0); });
                form->addRow(check);
                continue;
            }
            auto* line = new QHBoxLayout;
            auto* slider = new QSlider(Qt::Horizontal);
            slider->setRange(control.minimum, control.maximum);
            slider->setSingleStep(control.step);
            slider->setValue(control.value);
            auto* shown = new QLabel(QString::number(control.value));
            // Room for a sign and five digits, so the slider does not change its length as the
            // number does.
            shown->setMinimumWidth(shown->fontMetrics().horizontalAdvance("-00000"));
            line->addWidget(slider, 1);
            line->addWidget(shown);
            QObject::connect(slider, &QSlider::valueChanged, slider, [this, index, shown](int value) {
                shown->setText(QString::number(value));
                Set(index, value);
            });
            form->addRow(control.name, line);
        }
    }

    void Set(size_t index, int value)
    {
        m_values[index] = value;
        Changed();
    }

    HRESULT Store() override
    {
        const ComPtr<ICameraControls> camera = Edited<ICameraControls>();
        if (!camera)
            return E_UNEXPECTED;
        HRESULT result = S_OK;
        // Sends only what differs from the last known value. With controls at 10 and 5 and the
        // second moved to 7, just the 7 is sent; moved back to 5 before Apply, nothing is.
        for (size_t i = 0; i < m_controls.size(); ++i) {
            if (m_values[i] == m_controls[i].value)
                continue;
            const HRESULT set = camera->SetControl(m_controls[i].id, m_values[i]);
            if (Succeeded(set))
                m_controls[i].value = m_values[i];
            else
                result = set;
        }
        return result;
    }

    std::vector<CameraControl> m_controls;
    std::vector<int> m_values;
};

class CCompressorPage final : public CBasePage {
public:
    PropertyPageInfo GetPageInfo() const override { return {Tr(kCompressionPageTitle), kPageSize}; }

private:
    void Build(QWidget& page) override
    {
        auto* form = new QFormLayout(&page);
        const ComPtr<ICompressorSetting> compressor = Edited<ICompressorSetting>();
        if (!compressor)
            return;
        const CompressorSetting setting = compressor->Setting();
        m_value = setting.value;
        // A range of one value leaves nothing to choose, so only the name is shown.
        if (setting.minimum == setting.maximum) {
            form->addRow(new QLabel(Tr(setting.name)));
            return;
        }
        auto* line = new QHBoxLayout;
        auto* slider = new QSlider(Qt::Horizontal);
        auto* number = new QSpinBox;
        slider->setRange(setting.minimum, setting.maximum);
        slider->setValue(setting.value);
        number->setRange(setting.minimum, setting.maximum);
        number->setValue(setting.value);
        line->addWidget(slider, 1);
        line->addWidget(number);
        // Slider and number drive each other. This ends by itself, since setting a value that is
        // already there emits no valueChanged.
        QObject::connect(slider, &QSlider::valueChanged, number, &QSpinBox::setValue);
        QObject::connect(number, &QSpinBox::valueChanged, slider, &QSlider::setValue);
        // Listening to the number alone is enough: a moved slider arrives here through it, and
        // each edit is counted once.
        QObject::connect(number, &QSpinBox::valueChanged, number, [this](int value) {
            m_value = value;
            Changed();
        });
        form->addRow(Tr(setting.name), line);
    }

    HRESULT Store() override
    {
        const ComPtr<ICompressorSetting> compressor = Edited<ICompressorSetting>();
        return compressor ? compressor->SetValue(m_value) : E_UNEXPECTED;
    }

    int m_value = 0;
};

} // namespace

ComPtr<IPropertyPage> MakeCameraAdjustPage()
{
    return MakeCom<CCameraAdjustPage>();
}

ComPtr<IPropertyPage> MakeCompressorPage()
{
    return MakeCom<CCompressorPage>();
}
