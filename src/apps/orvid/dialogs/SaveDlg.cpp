/*
 * Copies one file to another through a filter graph while a dialog shows an animation, a bar and a
 * line of figures. The first show event places the window and defers StartCopy, which builds the
 * graph, hooks its notifications and runs it. After that a one-second timer polls the figures
 * through ShowProgress, while notifications are queued to TakeEvents, which accepts the dialog on
 * completion. These methods share m_copy, which stays empty until a graph has been built, so code
 * that can run earlier checks it first.
 */
#include "apps/orvid/dialogs/SaveDlg.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kLongestName = 60;
// With the two dots a shortened name has 17 + 2 + 43 = 62 characters, more of them from the end,
// where a path has its file name.
constexpr int kKeptHead = 17;
constexpr int kKeptTail = 43;
constexpr auto kProgressPeriod = std::chrono::milliseconds(1000);

/// A sheet that flies from one folder to the other, over and over.
class CopyAnimation final : public QWidget {
public:
    explicit CopyAnimation(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(272, 60);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Frames run from 0 to 23 and start over, so one flight takes 24 * 60 = 1440 ms.
            m_frame = (m_frame + 1) % kFrames;
            update();
        });
        m_timer.start(kFramePeriod);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor folder = palette().color(QPalette::Highlight);
        const QColor sheet = palette().color(QPalette::Text);
        const auto drawFolder = [&](int x) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(folder.darker(130));
            painter.drawRoundedRect(QRectF(x, 22, 48, 32), 3, 3);
            painter.setBrush(folder);
            painter.drawRoundedRect(QRectF(x, 28, 48, 26), 3, 3);
        };
        // The folders are painted before the sheet so that it passes in front of them. At the
        // fixed width of 272 they start at x 8 and 216.
        drawFolder(8);
        drawFolder(width() - 56);
        // Dividing by kFrames - 1 lets t reach 1 on the last frame. The sheet goes from x 20 to 20
        // + 208 = 228, and the sine lifts it from y 18 to about 4 halfway and back down.
        const double t = double(m_frame) / (kFrames - 1);
        const double x = 20 + t * (width() - 64);
        const double y = 18 - 14 * std::sin(t * M_PI);
        painter.setBrush(sheet);
        painter.setPen(QPen(sheet.darker(150), 1));
        painter.drawRect(QRectF(x, y, 18, 22));
    }

private:
    static constexpr int kFrames = 24;
    static constexpr int kFramePeriod = 60;
    QTimer m_timer;
    int m_frame = 0;
};

} // namespace

// For 10,485,760 of 20,971,520 bytes after 20,000,000 units (2 s) this gives 10240 of 20480 KB,
// 5120 KB/s, 10240 / 5120 = 2 s left and 50 percent. The divisions drop the remainder, so a speed
// under 1 KB/s becomes 0 and the time left is then 0 too.
CopyProgress CopyProgress::Of(int64_t copied, int64_t total, int64_t runningTime)
{
    CopyProgress progress;
    progress.copiedKb = copied / 1024;
    progress.totalKb = total / 1024;
    // Multiplying before dividing keeps the precision of whole-number arithmetic; the product fits
    // int64_t up to roughly 922 billion bytes copied.
    progress.kbPerSecond = runningTime > 0 ? copied * 10'000'000 / runningTime / 1024 : 0;
    progress.secondsLeft = progress.kbPerSecond > 0 ? ((total - copied) / 1024) / progress.kbPerSecond : 0;
    progress.percent = total > 0 ? int(copied * 100 / total) : 0;
    return progress;
}

QString ShortenedName(const QString& name)
{
    return name.size() > kLongestName ? name.left(kKeptHead) + ".." + name.right(kKeptTail) : name;
}

CSaveDlg::CSaveDlg(const QString& source, const QString& destination, QWidget* parent)
    : QDialog(parent),
      m_source(source),
      m_destination(destination),
      m_animation(new CopyAnimation(this)),
      m_names(new QLabel(this)),
      m_progress(new QProgressBar(this)),
      m_report(new QLabel(this)),
      m_timer(new QTimer(this))
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kSavingCaptionText);
    m_names->setText(ShortenedName(source) + '\n' + ShortenedName(destination));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    auto* buttons = new QDialogButtonBox(this);
    m_texts.Set(*buttons->addButton(QString(), QDialogButtonBox::RejectRole), &QAbstractButton::setText, kCancelText);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSaveDlg::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_animation, 0, Qt::AlignHCenter);
    layout->addWidget(m_names);
    layout->addWidget(m_progress);
    layout->addWidget(m_report);
    layout->addWidget(buttons);
    setMinimumWidth(420);
    connect(m_timer, &QTimer::timeout, this, &CSaveDlg::ShowProgress);
}

CSaveDlg::~CSaveDlg()
{
    // The callback captures this dialog, so it is taken off before the graph is stopped and the
    // members go away. This also stops the graph after an accepted copy, since TakeEvents does
    // not.
    if (m_copy) {
        ComQuery<IMediaEventEx>(m_copy->graph)->SetNotifyCallback(nullptr);
        ComQuery<IMediaControl>(m_copy->graph)->Stop();
    }
}

void CSaveDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once; the flag keeps a later show from moving it or starting
    // a second copy.
    if (!m_started) {
        m_started = true;
        // Over the window it belongs to, whatever size its texts gave it after it was placed.
        if (const QWidget* owner = parentWidget())
            move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
        // Deferred to the event loop, so that showing the dialog does not wait for the graph to be
        // built.
        QTimer::singleShot(0, this, &CSaveDlg::StartCopy);
    }
}

void CSaveDlg::StartCopy()
{
    const auto mayReplace = [this](const QString& existing) {
        return QMessageBox::question(this, windowTitle(), Tr(kReplaceIfoText).arg(existing),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    auto built = BuildSaveCopyGraph(m_source, m_destination, mayReplace);
    // On failure m_copy stays empty and the timer never starts, so nothing overwrites the message
    // and Cancel merely closes the dialog.
    if (const auto* failure = std::get_if<SaveCopyFailure>(&built)) {
        m_report->setText(Tr(*failure == SaveCopyFailure::CannotSave ? kCannotSaveText : kSaveErrorText));
        return;
    }
    m_copy = std::get<SaveCopyGraph>(std::move(built));
    // Set before Run so that early events are announced too. The queued call brings TakeEvents
    // onto the dialog's own thread, whichever thread the callback comes on, and not before
    // StartCopy has returned to the event loop.
    ComQuery<IMediaEventEx>(m_copy->graph)->SetNotifyCallback([this] {
        QMetaObject::invokeMethod(this, &CSaveDlg::TakeEvents, Qt::QueuedConnection);
    });
    if (Failed(ComQuery<IMediaControl>(m_copy->graph)->Run())) {
        m_report->setText(Tr(kCopyTerminatedText));
        return;
    }
    // The clock starts only once the graph runs, so time spent building it or answering the
    // replace question does not lower the speed.
    m_running.start();
    m_timer->start(kProgressPeriod);
}

void CSaveDlg::ShowProgress()
{
    if (!m_copy || !m_copy->progress)
        return;
    const int64_t copied = m_copy->progress->GetCurrentPosition().ValueOr(0);
    const int64_t total = m_copy->progress->GetDuration().ValueOr(0);
    // Nanoseconds divided by 100 give the 100 ns units that CopyProgress::Of expects; 2 s is
    // 20,000,000.
    const int64_t running = m_running.nsecsElapsed() / 100;
    const CopyProgress progress = CopyProgress::Of(copied, total, running);
    m_report->setText(Tr(kCopyProgressText)
                          .arg(progress.copiedKb)
                          .arg(progress.totalKb)
                          .arg(progress.kbPerSecond)
                          .arg(progress.secondsLeft));
    m_progress->setValue(progress.percent);
}

void CSaveDlg::TakeEvents()
{
    if (!m_copy)
        return;
    const auto events = ComQuery<IMediaEventEx>(m_copy->graph);
    // One call may find several events waiting, so the queue is emptied; the zero timeout ends the
    // loop instead of blocking the dialog.
    while (const std::optional<GraphEvent> event = events->GetEvent(std::chrono::milliseconds(0))) {
        if (event->code == EC_COMPLETE) {
            m_timer->stop();
            // The last timer tick may be up to a second old, so the figures are refreshed once
            // more before the dialog closes.
            ShowProgress();
            accept();
            return;
        }
        if (event->code == EC_ERRORABORT) {
            // Without this the next tick would replace the message with progress figures. The
            // dialog stays open until the user cancels.
            m_timer->stop();
            m_report->setText(Tr(kCopyTerminatedText));
        }
    }
}

void CSaveDlg::reject()
{
    // The graph is stopped before the dialog closes, but m_copy is kept; the destructor still
    // unhooks the callback.
    if (m_copy)
        ComQuery<IMediaControl>(m_copy->graph)->Stop();
    QDialog::reject();
}
