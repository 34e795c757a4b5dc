#include "engine/SaveCopyGraph.h"
#include "support/Fixtures.h"

#include <gmock/gmock.h>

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
