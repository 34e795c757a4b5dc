/*
 * Exercises small helpers in memory: bags of properties, resources and chapters, a splitter of NAL
 * units, a bit reader and a font installer. Most tests fill an object by hand and compare what it
 * gives back, including at the ends of its range. Two touch state beyond their own objects.
 * Resources are also looked up through DSMResourceRegistry by an identity that outlasts them, and
 * the font test sets TMPDIR, creates the application object and changes Qt's font database, so the
 * order of its steps matters.
 */
#include "support/Fixtures.h"
#include "support/OffscreenApplication.h"
#include "support/Printers.h"
#include "support/Process.h"
#include "util/DSMChapterBag.h"
#include "util/DSMPropertyBag.h"
#include "util/DSMResourceBag.h"
#include "util/FontInstaller.h"
#include "util/MemoryBitReader.h"
#include "util/NalUnitScanner.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>

using testing::ElementsAre;

namespace {

// One object carries both bags, so that the tests can create it on the stack and call either.
struct Bags : CUnknown, IDSMPropertyBagImpl, IDSMResourceBagImpl {};

} // namespace

TEST(DSMBags, PropertiesKeepTheirOrderAndHoldOnlyText)
{
    Bags bag;
    // An empty text keeps the name's place but reads as a failure. That is why TITL comes before
    // AUTH below, although its value "x" is written last; RTNG is left out because its value is a
    // number.
    bag.SetProperty("TITL", "");
    EXPECT_EQ(bag.Read("TITL").Code(), E_FAIL);
    const IPropertyBag2::NamedValue values[] = {{"AUTH", "a"}, {"RTNG", 5}, {"TITL", "x"}};
    bag.Write(values);
    EXPECT_THAT(bag.GetPropertyInfo(0, 9), ElementsAre("TITL", "AUTH"));
    // A start before the first property, or just past the last (2 of 2), gives an empty list.
    EXPECT_THAT(bag.GetPropertyInfo(-1, 9) + bag.GetPropertyInfo(2, 1), ElementsAre());
    EXPECT_EQ(bag.GetProperty("TITL"), "x");
    // Names are matched by case, so nothing is removed here.
    EXPECT_EQ(bag.RemoveProperty("titl"), S_FALSE);
}

TEST(DSMBags, ResourcesCanBeFoundOnlyWhileTheyLive)
{
    Bags bag;
    bag.AddResource("font", "", {}, Bytes{1, 2}, 7);
    bag.AddResource("cover", "", "image/png", Bytes{3});
    // Empty arguments leave the name and the data as they were; just the description changes. The
    // 7 is the tag that RemoveResources() takes below.
    EXPECT_EQ(bag.SetResource(0, {}, "bold", {}, {}, 7), S_OK);
    const auto found = DSMResourceRegistry::Find(bag.Resources()[0].Identity());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name + found->desc + found->mime, "fontboldapplication/octet-stream");
    EXPECT_THAT(found->data, ElementsAre(1, 2));

    bag.RemoveResources(7);
    EXPECT_EQ(bag.GetResource(0)->name, "cover");
    EXPECT_EQ(bag.GetResource(1).Code(), E_INVALIDARG);
    // The identity is read beforehand, since the resource is gone after the next call.
    const uintptr_t identity = bag.Resources()[0].Identity();
    bag.RemoveResources(0);
    EXPECT_FALSE(DSMResourceRegistry::Find(identity));
}

TEST(DSMBags, ChaptersSortByTimeThenByArrival)
{
    CDSMChapterBag bag;
    // Even numbers arrive at time 20 and odd ones at 5, so sorting puts the odd ones at 0 to 19
    // and the even ones at 20 to 39.
    for (int i = 0; i < 40; ++i)
        bag.AddChapter(i % 2 ? 5 : 20, QString::number(i));
    // The result is the last chapter that starts at or before the time, or -1 before the first.
    // The search leaves the bag sorted, so SortChapters() then has nothing to do.
    EXPECT_THAT((std::array{bag.FindChapter(4), bag.FindChapter(19), bag.FindChapter(20)}), ElementsAre(-1, 19, 39));
    EXPECT_EQ(bag.SortChapters(), S_FALSE);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(bag.GetChapter(i)->name.toInt(), 2 * i + 1);
}

TEST(NalUnitScanner, YieldsOnlyUnitsThatFit)
{
    // Size 0 means start codes, otherwise the bytes of a length field. In the first case the extra
    // zero of a four-byte code stays with the unit before it, and a code with nothing behind it
    // stays in the last unit. Empty units are skipped. In the fifth, the length 5 covers 67 000001
    // 68, which is split again at the start code. A length beyond the buffer ends the scan.
    const std::tuple<size_t, const char*, const char*> cases[] = {
        {0, "00000001 6701 00000001 6802 000001", "670100 6802000001 "},
        {0, "ffff 000001 000001 65", "65 "},
        {0, "00000000", ""},
        {4, "00000002 6588 00000000 00000001 41", "6588 41 "},
        {2, "0005 67 000001 68 0001 65", "67 68 65 "},
        {4, "00000001 09 ffffffff 65", "09 "},
        {4, "000000", ""},
    };
    for (const auto& [lengthSize, hex, expected] : cases) {
        const Bytes buffer = ToBytes(AsBytes(QByteArray::fromHex(hex)));
        CNalUnitScanner scanner(buffer, lengthSize);
        QString units;
        while (const auto unit = scanner.ReadNext())
            units += ToByteArray(unit->payload).toHex() + ' ';
        EXPECT_EQ(units, expected) << hex;
    }
}

TEST(MemoryBitReader, GivesZeroForAFieldThatIsCutShort)
{
    const Bytes data{0xAB, 0xCD};
    CMemoryBitReader in(data);
    // The order of the reads matters. 12 bits give ABC and the next 4 give D; at most 4 bits are
    // then left for a field of 5, which gives 0 and not a part of it.
    EXPECT_THAT((std::array{in.ReadBits(12), in.ReadBits(4, true), in.ReadBits(5)}), ElementsAre(0xABC, 0xD, 0));
}

TEST(FontInstaller, LendsAFontAndCleansUp)
{
    // A font that the system has, under a family name that it lacks.
    QByteArray font = ToByteArray(FileContents(OutputOf({"fc-match", "-f", "%{file}", "Liberation Mono"})));
    // Both names have ten letters, so the offsets inside the font stay right.
    font.replace("Liberation", "Attachment");
    // Fonts also store names as big-endian UTF-16. The first 19 of the 20 little-endian bytes,
    // without the last zero, are the same sequence seen from its first letter on.
    font.replace(QByteArrayView(BytesOf(u"Liberation").first(19)), QByteArrayView(BytesOf(u"Attachment").first(19)));
    const QDir temporary(ScratchPath("fonts"));
    temporary.mkpath(".");
    // Sends the temporary files to a folder that the last check can list.
    qputenv("TMPDIR", temporary.path().toUtf8());

    CFontInstaller installer;
    // Refused because no application object exists yet; the same bytes are accepted further down.
    EXPECT_FALSE(installer.InstallFont(AsBytes(font)));
    const OwnOffscreenApplication<QGuiApplication> application;
    EXPECT_FALSE(installer.InstallFont(AsBytes(std::string_view("not a font"))));
    // Installs from a second thread, and joins it before the family is looked up.
    std::jthread([&] { EXPECT_TRUE(installer.InstallFont(AsBytes(font))); }).join();
    EXPECT_TRUE(QFontDatabase::hasFamily("Attachment Mono"));
    installer.UninstallFonts();
    EXPECT_FALSE(QFontDatabase::hasFamily("Attachment Mono"));
    EXPECT_THAT(temporary.entryList({"g_font*"}), ElementsAre());
}
