/*
 * Covers text decoding, GUID text, path lookup and comparison, file reading and notices. Several
 * tests install a handler or finder that the whole program shares and that refers to local
 * variables, so they reset it before those variables go out of scope. File tests work on scratch
 * paths, so that a result can be compared with what was put there.
 */
#include "platform/base/CodePage.h"
#include "platform/base/File.h"
#include "platform/base/Notice.h"
#include "platform/base/Paths.h"
#include "support/Fixtures.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(CodePage, ConvertsAndSubstitutes)
{
    // The last 0xB8 opens a two-byte character that never comes, so it turns into one replacement
    // character.
    EXPECT_EQ(DecodeText(Bytes{0xB8, 0xE8, 'a', 0xB8}, CodePage::Gbk), "歌a\uFFFD");
    EXPECT_EQ(EncodeText("歌🎤", CodePage::Big5), QByteArray("\xBAq?"));
    EXPECT_EQ(DecodeUnmarkedText(Bytes{0xC3, 0xA9}), "é");
    // 0xE9 begins a three-byte UTF-8 sequence, but only one byte follows. The text is therefore
    // not UTF-8, and each byte is read by itself in the Western page, where 0x80 is the euro sign.
    EXPECT_EQ(DecodeUnmarkedText(Bytes{0xE9, 0x80}), "é€");
}

TEST(CodePage, TextWithoutAMarkIsReadInTheCodePageThatItIsClearlyIn)
{
    // Sets the page that undecided bytes fall back to, so the expected results don't depend on the
    // machine's language.
    SetAnsiCodePage(CodePage::Western);
    const QString chinese = "我们今天晚上一起唱歌，月亮很美丽，朋友们都来了。";
    const QString traditional = "我們今天晚上一起唱歌，月亮很美麗，朋友們都來了。";
    const QString shortWord = "你好";
    // The short word is four bytes in GBK, all above 0x9F, where Latin-1 and the Western page
    // agree; that is why fromLatin1 can supply its expected text.
    const struct {
        QByteArray bytes;
        CodePage page;
        QString text;
    } cases[] = {
        {EncodeText(chinese, CodePage::Gbk), CodePage::Gb18030, chinese},
        {EncodeText(traditional, CodePage::Big5), CodePage::Big5, traditional},
        {chinese.toUtf8(), CodePage::Utf8, chinese},
        // Too few bytes to tell, and Western text: the interface's code page.
        {EncodeText(shortWord, CodePage::Gbk), CodePage::Western,
         QString::fromLatin1(EncodeText(shortWord, CodePage::Gbk))},
        {EncodeText("Café crème, déjà vu à la française, s'il vous plaît, très élégant", CodePage::Western),
         CodePage::Western, "Café crème, déjà vu à la française, s'il vous plaît, très élégant"},
    };
    for (const auto& [bytes, page, text] : cases) {
        EXPECT_EQ(UnmarkedCodePage(AsBytes(bytes)), page) << text.toStdString();
        EXPECT_EQ(DecodeUnmarkedText(AsBytes(bytes)), text);
    }
    // A page passed by the caller takes the place of the interface's page as the fallback for the
    // same undecided bytes.
    EXPECT_EQ(UnmarkedCodePage(AsBytes(EncodeText(shortWord, CodePage::Gbk)), CodePage::Big5), CodePage::Big5);
}

TEST(Guid, ReadsOnlyWellFormedText)
{
    const QString text = "{165BE9D6-0929-4363-9BA3-580D735AA0F6}";
    EXPECT_EQ(GUID::FromString(text.toLower())->ToString(), text);
    EXPECT_FALSE(GUID::FromString(text.chopped(1)));
    // The length and the dashes stay right here; a single digit that is not hexadecimal is enough
    // for a refusal.
    EXPECT_FALSE(GUID::FromString(QString(text).replace('F', 'G')));
}

TEST(Paths, LooseNamesMatchInAnyCaseAndTheUsersCopyWins)
{
    const QString file = ScratchFile("home/Skins/Blue/Play.PNG", {});
    EXPECT_EQ(FindDataFile("skins\\BLUE\\play.png"), file);
    // A name that is found nowhere still yields a path in the user's folder, with the folder
    // spelled Skins and the file name as it was asked for.
    EXPECT_EQ(FindDataFile("skins\\New.ini"), UserDataFolder() + "/Skins/New.ini");
}

TEST(Paths, OneFileUnderTwoNamesIsTheSameFile)
{
    const QString folder = ScratchPath("same file");
    ASSERT_TRUE(QDir().mkpath(folder + "/sub"));
    // Opening for writing creates the empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(folder + "/take.flv").open(QIODevice::WriteOnly);
    QFile::link(folder + "/take.flv", folder + "/link.flv");
    const QString relative = QDir::current().relativeFilePath(folder + "/take.flv");
    struct Case {
        QString other;
        bool same;
    };
    for (const Case& c :
         {Case{relative, true}, Case{folder + "/sub/../take.flv", true}, Case{folder + "/link.flv", true},
          Case{folder + "/sub", false}, Case{folder + "/gone.flv", false}}) {
        SCOPED_TRACE(c.other.toStdString());
        EXPECT_EQ(IsSameFile(folder + "/take.flv", c.other), c.same);
    }
    // A file that is not there yet is the same as itself, spelled either way.
    EXPECT_TRUE(IsSameFile(folder + "/gone.flv", folder + "/sub/../gone.flv"));
}

TEST(File, MemoryFilesComeBeforeTheDisk)
{
    const QString path = ScratchFile("song", Bytes{1});
    // The finder is asked first, and a null answer leaves the name to the disk.
    SetMemoryFileFinder([&](const QString& name) { return name == path ? MakeFileFromBytes({2, 3}) : nullptr; });
    EXPECT_EQ(FileContents(path), (Bytes{2, 3}));
    SetMemoryFileFinder({});
    EXPECT_EQ(FileContents(path), Bytes{1});
    EXPECT_EQ(ReadWholeFile(path + "x").Code(), STG_E_FILENOTFOUND);
    EXPECT_FALSE(OpenFileForReading(ScratchPath("")));
}

TEST(File, AFileCutWhileReadIsNotReadWhole)
{
    /// A file that shrinks between the size query and the read.
    class Shrinking final : public ReadableFile {
    public:
        int64_t Size() const override { return 10; }
        // Reports success with four bytes where Size promised ten, so the count is the only sign
        // that the file is short.
        Result<size_t> ReadAt(int64_t, MutableByteSpan buffer) const override
        {
            std::fill_n(buffer.begin(), 4, uint8_t(9));
            return size_t(4);
        }
    };
    const QString path = ScratchFile("cut.duv", Bytes(10));
    SetMemoryFileFinder([&](const QString& name) { return name == path ? std::make_shared<Shrinking>() : nullptr; });
    EXPECT_EQ(ReadWholeFile(path).Code(), STG_E_READFAULT);
    SetMemoryFileFinder({});
    // The file on disk does hold ten bytes, so the failure above came from the finder's file
    // alone.
    EXPECT_EQ(ReadWholeFile(path)->size(), 10u);
}

TEST(Notice, EachTextIsSaidOnceToEachHandler)
{
    QStringList heard;
    SetNoticeHandler([&](const QString& text) { heard.append(text); });
    for (const char* text : {"No camera.", "No camera.", "No sound.", "No camera."})
        NoticeOnce(text);
    EXPECT_EQ(heard, QStringList({"No camera.", "No sound."}));
    QStringList heardLater;
    // A new handler starts with nothing said, so a text that the first one has heard is passed on
    // once more.
    SetNoticeHandler([&](const QString& text) { heardLater.append(text); });
    NoticeOnce("No camera.");
    NoticeOnce("No camera.");
    EXPECT_EQ(heardLater, QStringList({"No camera."}));
    SetNoticeHandler({});
}

TEST(Notice, ALackIsSaidInTheWordsThatTheProgramGives)
{
    QStringList heard;
    SetNoticeHandler([&](const QString& text) { heard.append(text); });
    SetLackWords([](MachineLack lack) { return lack == MachineLack::OpenGl ? "Kein OpenGL." : "Kein Ton."; });
    for (const MachineLack lack : {MachineLack::OpenGl, MachineLack::SoundDevice, MachineLack::OpenGl})
        NoticeOnce(lack);
    EXPECT_EQ(heard, QStringList({"Kein OpenGL.", "Kein Ton."}));
    // Without the program's words a built-in text that names OpenGL is used, and the lack reported
    // before is heard again, as the third entry.
    SetLackWords({});
    NoticeOnce(MachineLack::OpenGl);
    EXPECT_EQ(heard.size(), 3);
    EXPECT_TRUE(heard.back().contains("OpenGL"));
    SetNoticeHandler({});
}
