// The modal dialogs follow a change of the interface's language made while they are open, as the web remote makes it.

#include "apps/orvid/dialogs/AskRunAppNowDlg.h"
#include "apps/orvid/dialogs/ComPropertySheet.h"
#include "apps/orvid/dialogs/ConvertDlg.h"
#include "apps/orvid/dialogs/ConvertEditors.h"
#include "apps/orvid/dialogs/FavoriteDlgs.h"
#include "apps/orvid/dialogs/FileInfoSheet.h"
#include "apps/orvid/dialogs/FilterChoosers.h"
#include "apps/orvid/dialogs/GoToDlg.h"
#include "apps/orvid/dialogs/OpenCapDeviceDlg.h"
#include "apps/orvid/dialogs/OpenDialogs.h"
#include "apps/orvid/dialogs/OptionPage.h"
#include "apps/orvid/dialogs/PPageAccelTbl.h"
#include "apps/orvid/dialogs/PPageDVD.h"
#include "apps/orvid/dialogs/PPageExternalFilters.h"
#include "apps/orvid/dialogs/PPageFormats.h"
#include "apps/orvid/dialogs/PPageGeneral.h"
#include "apps/orvid/dialogs/PPageInternalFilters.h"
#include "apps/orvid/dialogs/PPageLogo.h"
#include "apps/orvid/dialogs/PPageMisc.h"
#include "apps/orvid/dialogs/PPageSheet.h"
#include "apps/orvid/dialogs/PPageSubDB.h"
#include "apps/orvid/dialogs/PPageSubStyle.h"
#include "apps/orvid/dialogs/PPageSubtitles.h"
#include "apps/orvid/dialogs/PPageWebServer.h"
#include "apps/orvid/dialogs/PnSPresetsDlg.h"
#include "apps/orvid/dialogs/ShaderCombineDlg.h"
#include "apps/orvid/dialogs/SubtitleDlDlg.h"
#include "apps/orvid/dialogs/SubtitleStylesDlg.h"
#include "content/ProductContext.h"
#include "platform/base/Profile.h"
#include "settings/Settings.h"
#include "support/Fixtures.h"
#include "support/OffscreenApplication.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

/// The headers and every row's texts of a list, a table or a tree, its branches within.
QStringList TextsOf(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList texts;
    // Headers are read only by the outermost call. The calls for branches pass a valid parent,
    // which ends this loop at once, so the headers are not repeated for each branch.
    for (int column = 0; !parent.isValid() && column < model.columnCount(); ++column)
        texts << model.headerData(column, Qt::Horizontal).toString();
    for (int row = 0; row < model.rowCount(parent); ++row)
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex cell = model.index(row, column, parent);
            // A cell adds two entries whether or not it has an accessible text, because a role
            // without data turns into an empty string. Two models of the same shape therefore give
            // lists of the same length.
            texts << cell.data().toString() << cell.data(Qt::AccessibleTextRole).toString();
            // By Qt's convention a row's children hang under its first column, so descending from
            // column 0 alone reaches each branch once. A list or a table has no children there,
            // and the inner call returns an empty list.
            if (column == 0)
                texts << TextsOf(model, cell);
        }
    return texts;
}

/// A dialog that holds one page of the options, filled as the sheet fills it.
std::unique_ptr<QDialog> Holding(QWidget* page)
{
    // Callers pass a page fresh from new. Adding it to the layout makes it a child of the dialog,
    // so the returned pointer owns both, and the page must not be deleted elsewhere.
    auto dialog = std::make_unique<QDialog>();
    (new QVBoxLayout(dialog.get()))->addWidget(page);
    // A page that stands outside the sheet has nobody to call OnInitDialog for it, so its controls
    // would be compared unfilled. A widget that is no CPPageBase passes through untouched.
    if (auto* options = qobject_cast<CPPageBase*>(page))
        options->OnInitDialog();
    return dialog;
}

/// Every text that the dialog shows or gives assistive tools, its children's in the order they were made.
QStringList TextsOf(const QWidget& dialog)
{
    QStringList texts{dialog.windowTitle()};
    // The search goes through all levels and includes hidden children, so texts on a tab that is
    // not in front are compared too.
    for (const QWidget* child : dialog.findChildren<QWidget*>()) {
        // Empty names and tips are kept as entries. The number of entries thus depends on the
        // number of child widgets, and a widget too many or too few shows up as a difference even
        // when it has no text.
        texts << child->accessibleName() << child->toolTip();
        // The casts are separate tests and not a chain of alternatives, so a widget is asked for
        // whatever its class offers. The contents of line edits and spin boxes are not gathered.
        if (const auto* label = qobject_cast<const QLabel*>(child))
            texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(child))
            texts << button->text();
        if (const auto* group = qobject_cast<const QGroupBox*>(child))
            texts << group->title();
        if (const auto* tabs = qobject_cast<const QTabBar*>(child))
            for (int tab = 0; tab < tabs->count(); ++tab)
                texts << tabs->tabText(tab);
        // All items are read, not just the current one, so an entry left in the old language is
        // found even while the list is closed.
        if (const auto* box = qobject_cast<const QComboBox*>(child))
            for (int item = 0; item < box->count(); ++item)
                texts << box->itemText(item);
        // A view has no model until one is set, hence the second condition. A table's header is an
        // item view on the same model, so a table's texts can appear more than once, in the
        // followed dialog and in the new one alike.
        if (const auto* view = qobject_cast<const QAbstractItemView*>(child); view && view->model())
            texts << TextsOf(*view->model(), QModelIndex());
    }
    return texts;
}

/// Changes the language as the window does, for every window, and lets the change arrive.
void ChangeLanguage(UiLanguage language)
{
    // The language has to be set before the event goes out, since a window that fetches its texts
    // on the event would otherwise fetch the old ones.
    SetUiLanguage(language);
    QEvent change(QEvent::LanguageChange);
    // The send itself is synchronous, so an event on the stack will do. The application, however,
    // passes the change on to its top-level windows by posting, and without the processEvents
    // below the texts would be read before the windows had heard of it.
    QCoreApplication::sendEvent(qApp, &change);
    QCoreApplication::processEvents();
}

} // namespace

// Each dialog is opened in English, told of the new language and compared with a second one made
// in that language from the start. A text that is set only in a constructor stays English in the
// first and fails the comparison.
TEST(DialogLanguage, AnOpenDialogShowsWhatOneMadeInTheNewLanguageShows)
{
    // The suite's program gives the application.
    EnsureOffscreenApplication<QApplication>();
    // The dialogs that take a profile get this scratch file, and their factories hold it by
    // reference, so it must outlive the table below, as must the list of shaders.
    Profile profile = Profile::InIniFile(ScratchPath("dialogs.ini"));
    QStringList shaders;
    const CProductContext product;
    // The settings are shared by the whole program. This copy is put back at the end, so that the
    // override added below does not reach other tests.
    const AppSettings kept = CurrentSettings();
    // A row whose file is gone, which the External Filters page marks.
    FilterOverride missing;
    missing.sourceType = FilterOverride::Source::File;
    missing.name = "Missing";
    missing.path = ScratchPath("missing-filter.so");
    CurrentSettings().FilterOverrides = {missing};
    // The table holds factories and not dialogs, because each dialog is made twice for each
    // language, once in English and once in the language under test: four times in all.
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
             // The id and the caption are captured by value, so the page factories stay valid
             // after the loop's pairs are gone, whenever the sheet calls them.
             auto sheet = std::make_unique<CPPageSheet>(nullptr, 0);
             for (const auto& [id, caption] : {std::pair{1, UiString{"Player", "播放器", "播放器"}},
                                               std::pair{2, UiString{"Player::Keys", "播放器::按键", "播放器::按鍵"}}})
                 sheet->AddPage(id, caption, [id, caption] { return new CPPageBase(id, caption); });
             return sheet;
         }},
        {"player page", [] { return Holding(new CPPagePlayer(nullptr)); }},
        {"formats page", [] { return Holding(new CPPageFormats); }},
        {"keys page", [] { return Holding(new CPPageAccelTbl); }},
        {"logo page", [] { return Holding(new CPPageLogo); }},
        {"playback page", [] { return Holding(new CPPagePlayback(nullptr)); }},
        {"dvd page", [] { return Holding(new CPPageDVD); }},
        {"output page", [] { return Holding(new CPPageOutput); }},
        {"web interface page", [] { return Holding(new CPPageWebServer); }},
        {"internal filters page", [] { return Holding(new CPPageInternalFilters); }},
        {"external filters page", [] { return Holding(new CPPageExternalFilters); }},
        {"subtitles page", [] { return Holding(new CPPageSubtitles); }},
        {"default style page", [] { return Holding(new CPPageSubStyle); }},
        {"subtitle database page", [] { return Holding(new CPPageSubDB); }},
        {"tweaks page", [] { return Holding(new CPPageTweaks); }},
        {"miscellaneous page",
         [] { return Holding(new CPPageQuillon([](uint32_t) { return std::optional<ColorRange>(); })); }},
        {"product page", [&] { return Holding(new QuelvoPPOption(profile)); }},
        {"converter", [] { return std::make_unique<CConvertDlg>(CConvertDlg::WebServer{}); }},
        {"converter properties", [] { return std::make_unique<CConvertPropsDlg>(true); }},
        {"converter resource", [] { return std::make_unique<CConvertResDlg>(); }},
        {"converter chapter", [] { return std::make_unique<CConvertChapDlg>(); }},
        {"file properties",
         [] { return std::make_unique<CPPageFileInfoSheet>(ScratchPath("film.avi"), nullptr, nullptr, 0); }},
    };
    for (const UiLanguage language : {UiLanguage::SimplifiedChinese, UiLanguage::TraditionalChinese}) {
        for (const auto& [name, make] : dialogs) {
            // The previous round ended in Chinese, so English is set again before the dialog is
            // made. Otherwise it would be born in the language it is meant to change to.
            ChangeLanguage(UiLanguage::English);
            const std::unique_ptr<QDialog> open = make();
            open->show();
            // Taken before the change, as the same dialog is read again afterwards.
            QStringList english = TextsOf(*open);
            english.sort();
            ChangeLanguage(language);
            // In any order: a property grid makes its rows' controls anew at the change.
            QStringList followed = TextsOf(*open);
            followed.sort();
            // The yardstick, made by the same factory under the new language. It is shown and its
            // events are processed before it is read, so that both dialogs are compared in the
            // same state.
            const std::unique_ptr<QDialog> made = make();
            made->show();
            QCoreApplication::processEvents();
            QStringList shown = TextsOf(*made);
            shown.sort();
            // Joined into one string, so that a failure prints the texts themselves. Empty entries
            // still count through their separators: an empty text and "a" give "|a", while "a"
            // alone gives "a".
            EXPECT_EQ(followed.join('|').toStdString(), shown.join('|').toStdString()) << name;
            // Without this check a dialog with no translation at all would pass, since it would
            // show the same English texts both times.
            EXPECT_NE(followed, english) << name;
        }
    }
    // The checks above are expectations and not assertions, so a failed one does not skip this
    // clean-up.
    ChangeLanguage(UiLanguage::English);
    CurrentSettings() = kept;
}
