/*
 * Checks the reading of version resources from libraries built on the spot, and the handling of
 * drops by an event filter. For the first, a resource script is filled in, compiled and linked,
 * and the resulting path goes to Create, whose chosen language decides which strings come back.
 * For the second, drop events made by hand are passed to the filter, with and without an owner to
 * answer them.
 */
#include "apps/orvid/dialogs/FileDropTarget.h"
#include "apps/orvid/dialogs/FileVersionInfo.h"
#include "support/Fixtures.h"
#include "support/Printers.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

#include <gmock/gmock.h>

namespace {

/// A library with a version resource, made by the LLVM resource compiler and linker.
QString VersionedLibrary(const QString& name, const QString& translations, const QString& blocks)
{
    // The blocks fill %1 and the translations %2. The quoted RC marker stops the shell from
    // expanding anything in the resource text.
    const QString script = QStringLiteral(R"(cat > v.rc <<'RC'
1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 1,2,0,0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
%1
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", %2
  END
END
RC
llvm-rc-14 -fo v.res v.rc && lld-link-14 /dll /noentry /machine:x64 /out:"$OUT" v.res)")
                               .arg(blocks, translations);
    return Fixture(name, script);
}

// A block's name is the language followed by the code page in hexadecimal: 080404B0 is language
// 0x0804 with 0x04B0, which is the 1200 of the translation list. The blocks hold different names,
// so a string taken from the wrong one shows.
const QString kTwoLanguages = QStringLiteral(R"(    BLOCK "080404B0"
    BEGIN
      VALUE "CompanyName", "Zhong"
      VALUE "ProductName", "Melodra"
    END
    BLOCK "040904B0"
    BEGIN
      VALUE "CompanyName", "English"
      VALUE "FileVersion", "1.2.3.4"
    END)");

TEST(FileVersionInfo, ReadsTheFixedPartAndTheStringsOfTheChosenLanguage)
{
    const QString library = VersionedLibrary("two.dll", "0x804, 1200, 0x409, 1200", kTwoLanguages);
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(library));
    // No language was asked for here; the number comes from the fixed part, FILEVERSION 1,2,3,4.
    EXPECT_EQ(info.GetFileVersionStr(), "1.2.3.4");
    EXPECT_EQ(info.FixedInfo().signature, 0xFEEF04BDu);

    struct Case {
        uint16_t language;
        const char* company;
    };
    // 0x0C04 shares its low byte with 0x0804; 0x0411 matches nothing and falls to English, then the first.
    for (const Case& c :
         {Case{0x0409, "English"}, Case{0x0804, "Zhong"}, Case{0x0C04, "Zhong"}, Case{0x0411, "English"}}) {
        CFileVersionInfo chosen;
        ASSERT_TRUE(chosen.Create(library, c.language));
        EXPECT_EQ(chosen.String(0), c.company) << c.language;
    }
    CFileVersionInfo english;
    ASSERT_TRUE(english.Create(library, 0x0409));
    // The index picks the string's name: 0 is CompanyName, 2 FileVersion and 6 ProductName. A name
    // missing from the chosen block gives an empty string and is not looked up in the other.
    EXPECT_EQ(english.String(2), "1.2.3.4");
    EXPECT_EQ(english.String(6), "") << "the product name is only in the other language";
}

TEST(FileVersionInfo, TheOnlyTranslationServesAnyLanguage)
{
    const QString library = VersionedLibrary("german.dll", "0x407, 1252", R"(    BLOCK "040704E4"
    BEGIN
      VALUE "CompanyName", "Deutsch"
    END)");
    CFileVersionInfo info;
    // 0x0411 shares no low byte with 0x0407 and there is no English to fall back on, so the first
    // entry is taken.
    ASSERT_TRUE(info.Create(library, 0x0411));
    EXPECT_EQ(info.String(0), "Deutsch");
}

TEST(FileVersionInfo, ChoosesATranslation)
{
    // The low half of an entry is the language and the high half the code page. The last argument
    // allows a match on the language's low byte alone, so 0x0C04 finds 0x0804 with it and nothing
    // without it. The fall to English or to the first entry does not happen in this function.
    const uint32_t table[] = {0x04B0'0804, 0x04B0'0409};
    EXPECT_EQ(FindVersionTranslation(table, 0x0C04, true), 0x04B0'0804u);
    EXPECT_EQ(FindVersionTranslation(table, 0x0C04, false), std::nullopt);
    EXPECT_EQ(FindVersionTranslation(table, 0x0409, false), 0x04B0'0409u);
    const uint32_t german[] = {0x04B0'0407};
    EXPECT_EQ(FindVersionTranslation(german, 0x0411, true), std::nullopt);
}

TEST(FileVersionInfo, FilesWithoutAResourceGiveNothing)
{
    CFileVersionInfo info;
    // An empty file, a missing one and this program itself, which is not a Windows image, are all
    // refused. The object then still answers, with zeros and empty strings.
    EXPECT_FALSE(info.Create(ScratchFile("plain.dll", ByteSpan())));
    EXPECT_FALSE(info.Create(ScratchPath("missing.dll")));
    EXPECT_FALSE(info.Create(QCoreApplication::applicationFilePath()));
    EXPECT_EQ(info.GetFileVersionStr(), "0.0.0.0");
    EXPECT_EQ(info.String(0), "");
}

/// Hands events to the target as the windows it watches would.
struct WatchingTarget : CFileDropTarget {
    using CFileDropTarget::CFileDropTarget;
    using CFileDropTarget::eventFilter;
};

TEST(FileDropTarget, WithoutAnOwnerADropIsRefused)
{
    // QApplication keeps a reference to the count, so it has to outlive the application.
    int argc = 0;
    const QApplication application(argc, nullptr);
    QWidget window;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/music/a.mp3")});

    WatchingTarget orphan(nullptr);
    orphan.Register(window);
    EXPECT_TRUE(window.acceptDrops());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The filter returns true although nobody takes the drop: the event stops here and stays
    // unaccepted.
    EXPECT_TRUE(orphan.eventFilter(&window, &drop));
    EXPECT_FALSE(drop.isAccepted());

    struct Owner : CDropTarget {
        bool OnDrop(const QMimeData& mime, Qt::DropAction, QPoint at) override
        {
            dropped = at;
            // What the owner returns decides whether the event is accepted.
            return mime.hasUrls();
        }
        QPoint dropped;
    } owner;
    WatchingTarget owned(&owner);
    QDropEvent again(QPointF(5, 7), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(owned.eventFilter(&window, &again));
    EXPECT_TRUE(again.isAccepted());
    EXPECT_EQ(owner.dropped, QPoint(5, 7));

    // Once revoked, the window's drops no longer reach the owner.
    owned.Register(window);
    owned.Revoke(window);
    EXPECT_FALSE(window.acceptDrops());
    QDropEvent late(QPointF(9, 9), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // This one is sent through Qt instead of being handed to the filter, so it takes the path a
    // window's events take. The owner must still hold the earlier point and not 9, 9.
    QCoreApplication::sendEvent(&window, &late);
    EXPECT_EQ(owner.dropped, QPoint(5, 7));
}

} // namespace
