// The modal dialogs follow a change of the interface's language made while they are open, as the web remote makes it.

#include "apps/orvid/dialogs/AskRunAppNowDlg.h"
#include "apps/orvid/dialogs/ComPropertySheet.h"
#include "apps/orvid/dialogs/FavoriteDlgs.h"
#include "apps/orvid/dialogs/FilterChoosers.h"
#include "apps/orvid/dialogs/GoToDlg.h"
#include "apps/orvid/dialogs/OpenCapDeviceDlg.h"
#include "apps/orvid/dialogs/OpenDialogs.h"
#include "apps/orvid/dialogs/PPageSheet.h"
#include "apps/orvid/dialogs/PnSPresetsDlg.h"
#include "apps/orvid/dialogs/ShaderCombineDlg.h"
#include "apps/orvid/dialogs/SubtitleDlDlg.h"
#include "apps/orvid/dialogs/SubtitleStylesDlg.h"
#include "platform/base/Profile.h"
#include "support/Fixtures.h"
#include "support/OffscreenApplication.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

/// Every text that the dialog shows or gives assistive tools, its children's in the order they were made.
QStringList TextsOf(const QWidget& dialog)
{
    QStringList texts{dialog.windowTitle()};
    for (const QWidget* child : dialog.findChildren<QWidget*>()) {
        texts << child->accessibleName() << child->toolTip();
        if (const auto* label = qobject_cast<const QLabel*>(child))
            texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(child))
            texts << button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(child))
            texts << group->title();
        if (const auto* tabs = qobject_cast<const QTabBar*>(child))
            for (int tab = 0; tab < tabs->count(); ++tab)
                texts << tabs->tabText(tab);
        if (const auto* box = qobject_cast<const QComboBox*>(child))
            for (int item = 0; item < box->count(); ++item)
                texts << box->itemText(item);
        if (const auto* tree = qobject_cast<const QTreeWidget*>(child)) {
            for (int column = 0; column < tree->columnCount(); ++column)
                texts << tree->headerItem()->text(column);
            for (QTreeWidgetItemIterator item(const_cast<QTreeWidget*>(tree)); *item; ++item)
                texts << (*item)->text(0);
        }
    }
    return texts;
}

/// Changes the language as the window does, for every window, and lets the change arrive.
void ChangeLanguage(UiLanguage language)
{
    SetUiLanguage(language);
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(qApp, &change);
    QCoreApplication::processEvents();
}

} // namespace

TEST(DialogLanguage, AnOpenDialogShowsWhatOneMadeInTheNewLanguageShows)
{
    // The suite's program gives the application.
    EnsureOffscreenApplication<QApplication>();
    Profile profile = Profile::InIniFile(ScratchPath("dialogs.ini"));
    QStringList shaders;
    const std::pair<const char*, std::function<std::unique_ptr<QDialog>()>> dialogs[] = {
        {"go to", [&] { return std::make_unique<CGoToDlg>(61'000, 25.0, profile); }},
        {"presets", [] { return std::make_unique<CPnSPresetsDlg>(); }},
        {"add favourite", [] { return std::make_unique<CFavoriteAddDlg>("film.avi", "/films/film.avi"); }},
        {"organise favourites", [] { return std::make_unique<CFavoriteOrganizeDlg>(); }},
        {"open", [] { return std::make_unique<COpenDlg>(); }},
        {"open device", [&] { return std::make_unique<COpenCapDeviceDlg>(profile); }},
        {"shader combiner", [&] { return std::make_unique<CShaderCombineDlg>(shaders); }},
        {"subtitle download", [] { return std::make_unique<CSubtitleDlDlg>(std::vector<isdb_movie>{}); }},
        {"subtitle styles", [] { return std::make_unique<CSubtitleStylesDlg>(std::map<QString, STSStyle>{}, ""); }},
        {"filter chooser", [] { return std::make_unique<CRegFilterChooserDlg>(); }},
        {"media type", [] { return std::make_unique<CSelectMediaType>(std::vector<GUID>{}, GUID{}); }},
        {"property pages", [] { return std::make_unique<CComPropertySheet>("Filter"); }},
        {"run now", [] { return std::make_unique<AskRunAppNowDlg>(); }},
        {"options",
         [] {
             auto sheet = std::make_unique<CPPageSheet>(nullptr, 0);
             for (const auto& [id, caption] : {std::pair{1, UiString{"Player", "播放器", "播放器"}},
                                               std::pair{2, UiString{"Player::Keys", "播放器::按键", "播放器::按鍵"}}})
                 sheet->AddPage(id, caption, [id, caption] { return new CPPageBase(id, caption); });
             return sheet;
         }},
    };
    for (const UiLanguage language : {UiLanguage::SimplifiedChinese, UiLanguage::TraditionalChinese}) {
        for (const auto& [name, make] : dialogs) {
            ChangeLanguage(UiLanguage::English);
            const std::unique_ptr<QDialog> open = make();
            open->show();
            const QStringList english = TextsOf(*open);
            ChangeLanguage(language);
            const QStringList followed = TextsOf(*open);
            const std::unique_ptr<QDialog> made = make();
            made->show();
            QCoreApplication::processEvents();
            EXPECT_EQ(followed.join('|').toStdString(), TextsOf(*made).join('|').toStdString()) << name;
            EXPECT_NE(followed, english) << name;
        }
    }
    ChangeLanguage(UiLanguage::English);
}
