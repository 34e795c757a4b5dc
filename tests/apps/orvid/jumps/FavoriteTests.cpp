// The favourites' entries and the dialogs that name and organise them.

#include "apps/orvid/dialogs/FavoriteDlgs.h"
#include "util/FileFavorites.h"

#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(FileFavorites, FileNamesWithSemicolonsStayWholeAndOldEntriesStillRead)
{
    // The names hold the separator, the escape sign and both together, so the round trip fails if
    // either sign is left unescaped or is read back in the wrong order.
    const QStringList files = {"/films/a;b.mkv", "/films/back\\slash;.ac3", "/films/plain.srt"};
    const QString entry = FormatFileFavorite("my;film", 123, files);
    // The favourite's name is not escaped but loses its semicolons, so the first semicolon of an
    // entry ends the name.
    EXPECT_TRUE(entry.startsWith("myfilm;123;"));
    const FileFavorite back = ParseFileFavorite(entry);
    EXPECT_EQ(back.name, "myfilm");
    EXPECT_EQ(back.start, 123);
    EXPECT_EQ(back.files, files);

    // As entries were stored before: no escapes, and a "\" that escapes nothing is kept.
    const struct {
        const char* entry;
        int64_t start;
        QStringList files;
    } stored[] = {
        {"film;50000000;/a/film.avi;/a/dub.ac3", 50'000'000, {"/a/film.avi", "/a/dub.ac3"}},
        {"film;0;/a\\b/film.avi", 0, {"/a\\b/film.avi"}},
        {"film", 0, {}},
        {"film;-5;/f.avi", 0, {"/f.avi"}},
        {"film;soon;/f.avi", 0, {"/f.avi"}},
    };
    // A start that is negative ("-5") or no number ("soon") is read as 0, and the files after it
    // are still read. A name alone gives 0 and no files.
    for (const auto& row : stored) {
        const FileFavorite favorite = ParseFileFavorite(row.entry);
        EXPECT_EQ(favorite.name, "film") << row.entry;
        EXPECT_EQ(favorite.start, row.start) << row.entry;
        EXPECT_EQ(favorite.files, row.files) << row.entry;
    }
}

TEST(FavoriteOrganizer, RenamesKeepTheRestAndMovesStopAtTheEnds)
{
    FavoriteRows rows;
    rows.Fill({"one;0;/a.avi", "two;5;/b.avi", "three"});
    rows.Rename(0, "first;renamed");
    // Only the name of row 0 changes, less its semicolon. Its start and file stay, and "three",
    // which has neither, gains no empty fields.
    EXPECT_EQ(rows.Store(), QStringList({"firstrenamed;0;/a.avi", "two;5;/b.avi", "three"}));
    // Move returns the row where the entry ends up. At either end that is the row it came from,
    // and moving row 2 up gives 1.
    EXPECT_EQ(rows.Move(0, -1), 0);
    EXPECT_EQ(rows.Move(2, 1), 2);
    EXPECT_EQ(rows.Move(2, -1), 1);
    EXPECT_EQ(rows.Store(), QStringList({"firstrenamed;0;/a.avi", "three", "two;5;/b.avi"}));
    // Deleting the last row selects the new last one.
    EXPECT_EQ(rows.Delete(2), 1);
    // Two rows are left here. Deleting row 0 moves "three" up into its place, so the selection
    // stays at 0.
    EXPECT_EQ(rows.Delete(0), 0);
    EXPECT_EQ(rows.Store(), QStringList({"three"}));
    rows.Rename(0, "");
    EXPECT_EQ(rows.Store(), QStringList({""}));
    // With no row left there is nothing to select, which -1 says, and deleting from the empty list
    // gives the same answer.
    EXPECT_EQ(rows.Delete(0), -1);
    EXPECT_EQ(rows.Delete(0), -1);
}

TEST(FavoriteAddDialog, OffersTheNamesGivenAndNeedsOneForOk)
{
    const struct {
        const char* shortName;
        const char* fullName;
        QStringList offered;
    } cases[] = {
        {"film.avi", "/films/film.avi", {"film.avi", "/films/film.avi"}},
        {"", "/films/film.avi", {"/films/film.avi"}},
        {"", "", {}},
    };
    for (const auto& row : cases) {
        CFavoriteAddDlg dialog(row.shortName, row.fullName);
        dialog.show();
        auto* names = dialog.findChild<QComboBox*>();
        QStringList offered;
        for (int i = 0; i < names->count(); ++i)
            offered.append(names->itemText(i));
        EXPECT_EQ(offered, row.offered);
        QPushButton* ok = nullptr;
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text().contains("OK"))
                ok = button;
        ASSERT_NE(ok, nullptr);
        // Called by hand, so that the button's state is up to date when it is read.
        dialog.Commands().UpdateControls();
        EXPECT_EQ(ok->isEnabled(), !row.offered.isEmpty()) << row.fullName;
        names->setEditText("typed;name");
        dialog.Commands().UpdateControls();
        EXPECT_TRUE(ok->isEnabled());
        ok->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The dialog returns the name as typed. The semicolon is dropped only when the entry is
        // formatted.
        EXPECT_EQ(dialog.Name(), "typed;name");
        EXPECT_TRUE(dialog.RememberPosition());
    }
}
