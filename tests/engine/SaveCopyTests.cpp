#include "engine/SaveCopyGraph.h"
#include "platform/stock/StockFilters.h"
#include "support/DiscFixtures.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

TEST(SaveCopy, ProposesATargetAndAddsTheSourcesExtension)
{
    struct Case {
        const char* source;
        const char* proposed;
    };
    for (const Case& item : {Case{"/m/Track01.cda", "/m/Track01.wav"}, Case{"/d/VTS_01_0.IFO", "/d/VTS_01_0.vob"},
                             Case{"/f/film.avi", "/f/film.avi"}, Case{"http://host/a.mp3", ""}})
        EXPECT_EQ(ProposedCopyName(item.source), item.proposed) << item.source;
    EXPECT_EQ(CopyTarget("/t/a", "/f/film.AVI"), "/t/a.avi");
    EXPECT_EQ(CopyTarget("/t/a.mkv", "/f/film.avi"), "/t/a.mkv");
    EXPECT_EQ(CopyTarget("/t/a", "/f/film"), "/t/a");
    // A track and a title set are copied as a WAVE file and as VOBs, and named so: a name after their own extension
    // would be a .cda holding a WAVE file, or a .ifo that the title set's IFO copy and its VOBs both went to.
    EXPECT_EQ(CopyTarget("/t/song", "/m/Track01.cda"), "/t/song.wav");
    EXPECT_EQ(CopyTarget("/t/film", "/d/VTS_01_0.IFO"), "/t/film.vob");
    // A track of an image is proposed in the image's folder, not below the image's file.
    const QString image = ScratchFile("disc.cue", Bytes(10));
    const QString folder = QFileInfo(image).absolutePath();
    EXPECT_EQ(ProposedCopyName(image + "/track03.cda"), folder + "/track03.wav");
}

TEST(SaveCopy, KnowsTheSourceUnderAnotherSpelling)
{
    const QString source = ScratchFile("same.bin", Bytes(10));
    const QString folder = QFileInfo(source).absolutePath();
    EXPECT_TRUE(IsSameFile(source, folder + "/../" + QFileInfo(folder).fileName() + "//same.bin"));
    EXPECT_FALSE(IsSameFile(source, folder + "/other.bin"));
    // Target "a" for source "a.avi" is "a.avi" once its extension is added: the copy would be the file itself.
    const QString avi = ScratchFile("a.avi", Bytes(10));
    EXPECT_TRUE(IsSameFile(CopyTarget(folder + "/a", avi), avi));
    EXPECT_TRUE(std::holds_alternative<SaveCopyFailure>(BuildSaveCopyGraph(avi, folder + "/./a.avi")));
}

TEST(SaveCopy, AsksBeforeTheTitleSetsIfoReplacesAFile)
{
    RegisterStockFilters();
    const QString ifo = TitleSet();
    const Bytes old(7, 3);
    const QString beside = ScratchFile("asked/copy.ifo", old);
    const QString target = QFileInfo(beside).absolutePath() + "/copy.vob";
    QStringList asked;
    for (const bool replace : {false, true}) {
        const auto built = BuildSaveCopyGraph(ifo, target, [&](const QString& existing) {
            asked << existing;
            return replace;
        });
        EXPECT_TRUE(std::holds_alternative<SaveCopyGraph>(built));
        EXPECT_EQ(FileContents(beside) == old, !replace) << replace;
    }
    EXPECT_EQ(asked, QStringList({beside, beside}));
    EXPECT_EQ(FileContents(beside), FileContents(ifo));

    // Asked nothing: a copy of the IFO where none is, and the one that is stays without the question.
    ScratchFile("asked/kept.ifo", old);
    EXPECT_TRUE(
        std::holds_alternative<SaveCopyGraph>(BuildSaveCopyGraph(ifo, QFileInfo(beside).absolutePath() + "/kept.vob")));
    EXPECT_EQ(FileContents(ScratchPath("asked/kept.ifo")), old);
    // The IFO itself as the copy's IFO: left as it is.
    const QString own = ScratchPath("own");
    QDir().mkpath(own);
    for (const char* file : {"VTS_01_1.VOB", "VTS_01_2.VOB"})
        QFile::copy(QFileInfo(ifo).dir().filePath(file), own + "/" + file);
    QFile::copy(ifo, own + "/VTS_01_0.ifo");
    bool askedOfItself = false;
    EXPECT_TRUE(std::holds_alternative<SaveCopyGraph>(
        BuildSaveCopyGraph(own + "/VTS_01_0.ifo", own + "/VTS_01_0.vob", [&](const QString&) {
            askedOfItself = true;
            return true;
        })));
    EXPECT_FALSE(askedOfItself);
    EXPECT_EQ(FileContents(own + "/VTS_01_0.ifo"), FileContents(ifo));
}
