// The options sheet, and what the running program takes from it.

#include "apps/orvid/OrvidApp.h"
#include "apps/orvid/app/AppCore.h"
#include "apps/orvid/bars/PlayerToolBar.h"
#include "apps/orvid/dialogs/OptionPage.h"
#include "apps/orvid/dialogs/PPageAccelTbl.h"
#include "apps/orvid/dialogs/PPageDVD.h"
#include "apps/orvid/dialogs/PPageExternalFilters.h"
#include "apps/orvid/dialogs/PPageFormats.h"
#include "apps/orvid/dialogs/PPageGeneral.h"
#include "apps/orvid/dialogs/PPageInternalFilters.h"
#include "apps/orvid/dialogs/PPageLogo.h"
#include "apps/orvid/dialogs/PPageMisc.h"
#include "apps/orvid/dialogs/PPageSubDB.h"
#include "apps/orvid/dialogs/PPageSubStyle.h"
#include "apps/orvid/dialogs/PPageSubtitles.h"
#include "apps/orvid/dialogs/PPageWebServer.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/MainFrameSkin.h"
#include "content/ProductContext.h"
#include "effects/RightToolbar.h"
#include "preview/Preview.h"
#include "skin/Skin.h"

#include <QMessageBox>
#include <QVBoxLayout>

namespace {

inline constexpr UiString kOutputSizeAtNextStartText{
    "The new output size and rate take effect when Melodra starts again.",
    "新的输出尺寸和帧率将在 Melodra 下次启动时生效。", "新的輸出尺寸和影格率將在 Melodra 下次啟動時生效。"};
constexpr UiString kProductNotSavedText{"The options could not be saved.", "无法保存选项。", "無法儲存選項。"};

/// A note that asks for a restart stays a little longer than one on what a command did.
constexpr int kRestartNoteMs = 6000;

/// The product's own page, last in the tree. It keeps its values in its own section of the store.
class ProductPage : public CPPageBase {
public:
    explicit ProductPage(Profile settings)
        : CPPageBase(kPageProduct, {"Melodra", "Melodra", "Melodra"}), m_page(new QuelvoPPOption(settings, this))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_page);
        connect(&m_page->Grid(), &CPropertyGrid::ValueChanged, this, [this] { SetModified(); });
    }

    QuelvoPPOption& Inner() const { return *m_page; }

    bool OnApply() override
    {
        if (m_page->IsModified() && !m_page->OnApply())
            QMessageBox::warning(this, window()->windowTitle(), Tr(kProductNotSavedText));
        return true;
    }

private:
    QuelvoPPOption* m_page;
};

} // namespace

void CMainFrame::ShowOptions()
{
    ShowOptionsPage(0);
}

void CMainFrame::ShowOptionsPageAndClose(int pageId)
{
    ShowOptionsPage(pageId);
    close();
}

void CMainFrame::ShowOptionsPage(int pageId)
{
    CPPageSheet sheet(this, pageId);
    sheet.AddPage(kPagePlayer, {"Player", "播放器", "播放器"}, [this] { return new CPPagePlayer(this); });
    sheet.AddPage(kPageFormats, {"Player::Formats", "播放器::格式", "播放器::格式"}, [] { return new CPPageFormats; });
    sheet.AddPage(kPageKeys, {"Player::Keys", "播放器::按键", "播放器::按鍵"},
                  [this] { return new CPPageAccelTbl(m_handoverCore); });
    sheet.AddPage(kPageLogo, {"Player::Logo", "播放器::标志", "播放器::標誌"}, [this] {
        auto* page = new CPPageLogo;
        page->reloadLogo = [this] { ShowIdleImage(); };
        return page;
    });
    sheet.AddPage(kPagePlayback, {"Playback", "回放", "播放控制"}, [this] { return new CPPagePlayback(this); });
    sheet.AddPage(kPageDvd, {"Playback::DVD/OGM", "回放::DVD/OGM", "播放控制::DVD/OGM"}, [] { return new CPPageDVD; });
    sheet.AddPage(kPageOutput, {"Playback::Output", "回放::输出", "播放控制::輸出"}, [] { return new CPPageOutput; });
    sheet.AddPage(kPageWebServer, {"Player::Web Interface", "播放器::网页界面", "播放器::網頁介面"}, [this] {
        return new CPPageWebServer({[this](int port) { StartWebServer(port); }, [this] { StopWebServer(); }});
    });
    sheet.AddPage(kPageInternalFilters, {"Internal Filters", "内部滤镜", "內部濾鏡"},
                  [] { return new CPPageInternalFilters; });
    sheet.AddPage(kPageExternalFilters, {"External Filters", "外部滤镜", "外部濾鏡"},
                  [] { return new CPPageExternalFilters; });
    sheet.AddPage(kPageSubtitles, {"Subtitles", "字幕", "字幕"}, [this] {
        auto* page = new CPPageSubtitles;
        page->reapply = [this] { SelectSubtitleStream(true); };
        return page;
    });
    sheet.AddPage(kPageSubStyle, {"Subtitles::Default Style", "字幕::默认样式", "字幕::預設樣式"}, [this] {
        auto* page = new CPPageSubStyle;
        page->reapply = [this] { SelectSubtitleStream(true); };
        return page;
    });
    sheet.AddPage(kPageSubDb, {"Subtitles::Database", "字幕::数据库", "字幕::資料庫"}, [] { return new CPPageSubDB; });
    sheet.AddPage(kPageTweaks, {"Tweaks", "微调", "微調"}, [] { return new CPPageTweaks; });
    sheet.AddPage(kPageMiscellaneous, {"Miscellaneous", "杂项", "其他"}, [this] {
        auto* page = new CPPageQuillon([](uint32_t property) -> std::optional<ColorRange> {
            COrvidApp* app = COrvidApp::Instance();
            const ColorControlRange* range = app ? app->GetColorControlRange(property) : nullptr;
            if (!range || range->maximum <= range->minimum)
                return std::nullopt;
            return ColorRange{range->minimum, range->maximum, range->defaultValue};
        });
        page->applyColors = [this](const ColorValues& values) {
            SetVMR9ColorControls(values.brightness, values.contrast, values.hue, values.saturation);
        };
        return page;
    });
    sheet.AddPage(kPageProduct, {"Melodra", "Melodra", "Melodra"}, [this] {
        auto* page = new ProductPage(Product().Settings);
        page->Inner().beforeApply = [this] { CloseMedia(); };
        page->Inner().applied = [this](const ProductOptions& options) { OnOptionsApplied(options); };
        return page;
    });
    // The core saves as the program does at its end, leaving what another player saved meanwhile.
    if (m_handoverCore)
        sheet.saveRecord = [this] { m_handoverCore->SaveSettings(); };
    if (sheet.Run() == QDialog::Accepted)
        FitWindowToSkinLayout();
}

void CMainFrame::SetToolBarVolume(int position)
{
    m_skin->ToolBar().SetVolume(position);
    ApplyToolBarVolume();
}

void CMainFrame::OnOptionsApplied(const ProductOptions& options)
{
    const QString idleBefore = Product().Preview.idleImage.Get();
    ApplyProductOptions(options);
    // The record pane shows the folder that the recordings go to, and the files in it.
    if (myToolRightClientRecord* record = m_rightBar ? m_rightBar->TaskView().BuiltRecordPane() : nullptr)
        record->FollowRecordFolder();
    m_closeToTray = options.closeToTray;
    if (options.idleImage != idleBefore) {
        ShowIdleImage();
        if (m_previewRenderer)
            PlayPreviewBackground();
    }
    // The camera, the recorder and the effects are made for one size, when the program starts.
    if (options.output.Limited() == Product().CameraConfig)
        return;
    // Applying closed the media, and a closed player's line shows its closed-state message: the note takes the place
    // of the close's "Closed", however long the close takes, and stays while nothing is open.
    ShowNoteOnceClosed(Tr(kOutputSizeAtNextStartText), kRestartNoteMs);
}
