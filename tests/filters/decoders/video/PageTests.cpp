/*
 * Opens the filters' property pages on a plain widget and works their controls as a user would.
 * The fixture itself is the page site and gathers the status flags that a page reports. Open makes
 * the three calls in the order a page demands: site, objects, activation. Settings are followed
 * from the controls to the filter, into a redirected KeyStore and on to a new filter.
 */
#include "DecoderRig.h"
#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"
#include "filters/decoders/pages/PinInfoWnd.h"
#include "filters/decoders/video/ORVVideoDecFilter.h"
#include "platform/base/KeyStore.h"

#include <gmock/gmock.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

using testing::HasSubstr;

namespace {

class Pages : public testing::Test, public CUnknown, public IPropertyPageSite {
protected:
    void OnStatusChange(uint32_t flags) override { m_status |= flags; }

    void Open(IPropertyPage& page, IBaseFilter* filter)
    {
        ASSERT_EQ(page.SetPageSite(this), S_OK);
        ASSERT_EQ(page.SetObjects({filter}), S_OK);
        ASSERT_EQ(page.Activate(*m_sheet, {{}, page.GetPageInfo().size}), S_OK);
    }

    void Click(const QString& text)
    {
        for (auto* button : m_sheet->findChildren<QAbstractButton*>()) {
            // The start of the label is enough, and every button that matches is clicked.
            if (button->text().startsWith(text))
                button->click();
        }
    }

    // QApplication keeps a reference to the count, so this has to be declared first. The sheet
    // comes after the application, because widgets must be gone before it is.
    int m_argumentCount = 0;
    QApplication m_application{m_argumentCount, nullptr};
    KeyStore m_store;
    KeyStoreRedirect m_redirect{m_store};
    std::unique_ptr<QWidget> m_sheet = std::make_unique<QWidget>();
    uint32_t m_status = 0;
};

TEST_F(Pages, Mpeg2SettingsReachTheFilterAndTheStore)
{
    {
        const auto filter = MakeCom<CMpeg2DecFilter>();
        filter->SetHue(-20.4f);
        const auto page = filter->CreatePage(filter->GetPages().at(0));
        Open(*page, filter);
        // Loading a hue of -20.4 does not count as an edit, though the page turns it into -20 by
        // the time it is applied.
        EXPECT_FALSE(page->IsPageDirty());

        Click("TV->PC");
        Click("Set interlaced");
        EXPECT_FALSE(m_sheet->findChild<QComboBox*>()->isEnabled());
        EXPECT_EQ(m_status, PROPPAGESTATUS_DIRTY);
        // Edits wait in the page; until Apply the filter keeps its old values.
        EXPECT_EQ(filter->GetBrightness(), 0);

        // The edits outlive the controls, as when the user visits another tab.
        ASSERT_EQ(page->Deactivate(), S_OK);
        ASSERT_EQ(page->Activate(*m_sheet, {}), S_OK);
        ASSERT_EQ(page->Deactivate(), S_OK);
        // Applied while the page has no controls, so the values must come from what it kept on
        // Deactivate.
        EXPECT_EQ(page->Apply(), S_OK);
        EXPECT_FALSE(page->IsPageDirty());
    }
    // The filter has gone with the scope above and has written its settings. Brightness is stored
    // as the bits of a float, here those of -16.
    EXPECT_EQ(m_store.Get<uint32_t>("Software\\Brannel\\Filters\\MPEG Video Decoder", "Brightness"), 0xC1800000);
    const CMpeg2DecFilter next;
    EXPECT_EQ(next.GetContrast(), 1.16f);
    EXPECT_EQ(next.GetHue(), -20);
    EXPECT_TRUE(next.GetInterlaced());
}

TEST_F(Pages, RefuseCallsOutOfTurnAndOutliveTheirSheet)
{
    const auto filter = MakeCom<CORVVideoDecFilter>();
    const auto page = filter->CreatePage(filter->GetPages().at(0));
    EXPECT_EQ(page->Activate(*m_sheet, {}), E_UNEXPECTED);
    EXPECT_EQ(page->SetObjects({}), E_UNEXPECTED);
    // The fixture is a valid object but no filter, so the page has to turn it down and stay usable
    // for Open.
    EXPECT_EQ(page->SetObjects({static_cast<IPropertyPageSite*>(this)}), E_FAIL);
    Open(*page, filter);
    EXPECT_EQ(page->SetObjects({filter}), E_UNEXPECTED);
    EXPECT_EQ(page->Activate(*m_sheet, {}), E_UNEXPECTED);
    // Deleting the sheet deletes the page's widgets, which are its children. The page must notice:
    // it counts as inactive afterwards, but still lets go of its filter.
    m_sheet.reset();
    EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
    EXPECT_EQ(page->SetObjects({}), S_OK);
}

TEST_F(Pages, PinInfoDescribesTheSelectedPin)
{
    const auto filter = MakeCom<CMpeg2DecFilter>();
    DecoderRig rig(filter);
    rig.AddInput(VideoType({MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO}, {720, 576}));
    rig.Start();
    CInternalPropertyPageTempl<CPinInfoWnd> page;
    Open(page, filter);

    const auto textOf = [&](const QString& pin) {
        // Selecting a pin must refresh the text at once, because no event loop runs before it is
        // read.
        m_sheet->findChild<QComboBox*>()->setCurrentText(pin);
        return m_sheet->findChild<QPlainTextEdit*>()->toPlainText().toStdString();
    };
    EXPECT_THAT(textOf("[IN] Video"), HasSubstr("Filter: Source\nPin: Out\n\n- Connection media type:"));
    EXPECT_THAT(textOf("[OUT] Output"), HasSubstr("- Enumerated media type 2:\n\nSet as the current media type\n"));
    EXPECT_THAT(textOf("[OUT] ~CC"), HasSubstr("}\n\n- Not connected\n\n- Enumerated media type 0:"));
}

} // namespace
