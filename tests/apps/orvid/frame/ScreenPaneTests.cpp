// The screen-capture pane on a display of its own: what a photo or a recording that cannot be written leaves, and the
// frame's size while a recording runs.

#include "apps/orvid/frame/WindowApplication.h"
#include "capture/ScreenGrabber.h"
#include "content/ProductContext.h"
#include "effects/RecordTexts.h"
#include "effects/ScreenCapturePane.h"
#include "effects/ScreenSizeFrame.h"
#include "platform/ui/PropertyGrid.h"
#include "support/Fixtures.h"
#include "support/Process.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using Pane = myToolRightClientScreenCapture;

class ScreenPane : public testing::Test {
protected:
    ScreenPane()
    {
        QDir().mkpath(m_folder);
        m_product.Recording.folder.Set(m_folder);
        m_pane.resize(300, 700);
        m_pane.show();
        dynamic_cast<CPropertyGridItemBool&>(*m_pane.Grid().FindItem(Pane::kRecordAudioId)).SetBool(false);
    }

    /// Chooses the capture size at that index of the list, as the grid does.
    void ChooseSize(int index)
    {
        auto& sizes = dynamic_cast<CPropertyGridItemEnum&>(*m_pane.Grid().FindItem(Pane::kCaptureSizeId));
        sizes.SetIndex(index);
        Q_EMIT m_pane.Grid().ValueChanged(sizes);
    }
    QSize Captured() const { return RoundedGrabSize(m_pane.Frame()->CaptureRect().size()); }
    /// A folder below a plain file, which no one can make.
    QString Unwritable()
    {
        QFile plain(m_folder + "/plain");
        EXPECT_TRUE(plain.open(QIODevice::WriteOnly));
        return m_folder + "/plain/sub";
    }

    WindowApplication m_window;
    QString m_folder = ScratchPath("screen-pane-" + QString::number(QDateTime::currentMSecsSinceEpoch()));
    CProductContext m_product;
    Pane m_pane{nullptr};
};

} // namespace

TEST_F(ScreenPane, APhotoOrARecordingThatCannotBeWrittenLeavesNothingAndTheSizeStaysWhileItRecords)
{
    const RecordingState& state = m_product.Recording.screen.state;
    ASSERT_TRUE(Pane::CanCapture());
    m_pane.RunCommand(Pane::kStartCommand);
    ASSERT_TRUE(m_pane.IsCaptureAreaOpen());
    ASSERT_TRUE(Pump([&] { return m_pane.CaptureList() != nullptr; }));

    // A photo that cannot be saved, its name taken by a folder, is told, and neither named nor listed.
    const QDateTime now = QDateTime::currentDateTime();
    for (int second = 0; second < 10; ++second)
        QDir(m_folder).mkdir(now.addSecs(second).toString("yyyyMMddHHmmss") + "_1.jpg");
    m_pane.RunCommand(Pane::kPhotoCommand);
    EXPECT_EQ(m_pane.StatusText(), Tr(kPhotoNotSavedText).arg(m_folder));
    EXPECT_TRUE(m_pane.FileText().isEmpty()) << m_pane.FileText().toStdString();
    EXPECT_EQ(m_pane.CaptureList()->count(), 0);

    // Nor can a recording be written: the start leaves the frame as it was, and a size chosen then applies.
    m_product.Recording.folder.Set(Unwritable());
    m_pane.RunCommand(Pane::kRecordCommand);
    EXPECT_TRUE(state.IsIdle());
    EXPECT_TRUE(m_pane.Frame()->IsResizable());
    const QSize before = Captured();
    ChooseSize(1);
    const QSize small = Captured();
    EXPECT_NE(small, before);

    // While it records, the size stays.
    m_product.Recording.folder.Set(m_folder);
    m_pane.RunCommand(Pane::kRecordCommand);
    ASSERT_TRUE(state.IsRecording());
    EXPECT_FALSE(m_pane.Frame()->IsResizable());
    ChooseSize(5);
    EXPECT_EQ(Captured(), small);
    m_pane.RunCommand(Pane::kRecordStopCommand);
    EXPECT_TRUE(state.IsIdle());
    ChooseSize(5);
    EXPECT_GT(Captured().width(), small.width());
    m_pane.RunCommand(Pane::kStopCommand);
}
