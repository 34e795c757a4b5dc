#include "capture/RecordWriter.h"

#include "capture/AviRecordWriter.h"
#include "capture/FlvStreamWriter.h"
#include "capture/WmRecordWriter.h"
#include "content/Pictures.h"

#include <QFile>
#include <QFileInfo>

namespace {

bool IsWindowsMediaKind(uint32_t kind)
{
    return kind == RecordKind("WMV1") || kind == RecordKind("WMV2") || kind == RecordKind("WMV3") ||
           kind == RecordKind("WMA3");
}

/// The frame, in the recording's size, 32 bits and bottom-up.
QImage RecordingImage(const QImage& image, QSize size)
{
    QImage scaled = image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.convertToFormat(QImage::Format_RGB32).mirrored(false, true);
}

} // namespace

std::unique_ptr<IRecordingWriter> MakeRecordingWriter(const RecordingFormat& format)
{
    if (format.kind == RecordKind("FLV "))
        return std::make_unique<CFlvStreamWriter>(format, CFlvStreamWriter::Output::FlashVideo);
    if (format.kind == RecordKind("MP4 "))
        return std::make_unique<CFlvStreamWriter>(format, CFlvStreamWriter::Output::Nothing);
    if (IsWindowsMediaKind(format.kind))
        return std::make_unique<CWmRecordWriter>(format);
    return std::make_unique<CAviRecordWriter>(format);
}

CRecordWriter::CRecordWriter(const RecordingFormat& format, float cameraFrameRate)
    : m_format(format), m_snapshotFrame(int64_t(cameraFrameRate * 10 * 0.5f))
{
    const bool existed = QFileInfo::exists(format.path);
    m_writer = MakeRecordingWriter(format);
    // A recording that could not start leaves no file behind: its header alone would show in the list as a recording.
    if (m_writer->Failed()) {
        m_writer->Finish();
        if (!existed)
            QFile::remove(format.path);
    }
}

CRecordWriter::~CRecordWriter()
{
    Finish();
}

std::optional<QString> CRecordWriter::Failure() const
{
    CAutoLock lock(m_lock);
    return m_writer->Failure();
}

bool CRecordWriter::HasFailed() const
{
    CAutoLock lock(m_lock);
    return m_writer->Failed();
}

void CRecordWriter::SetFailureHandler(std::function<void(const QString&)> handler)
{
    CAutoLock lock(m_lock);
    m_failureHandler = std::move(handler);
}

CRecordWriter::FailureReport CRecordWriter::TakeFailureReport()
{
    if (m_reported || !m_writer->Failed())
        return {};
    m_reported = true;
    if (!m_failureHandler)
        return {};
    return [handler = m_failureHandler, text = *m_writer->Failure()] { handler(text); };
}

QString CRecordWriter::SnapshotPath() const
{
    const QFileInfo file(m_format.path);
    return file.path() + '/' + file.completeBaseName() + ".jpg";
}

int64_t CRecordWriter::FrameCount() const
{
    CAutoLock lock(m_lock);
    return m_frameCounter;
}

int64_t CRecordWriter::VideoFrameIndex() const
{
    CAutoLock lock(m_lock);
    return m_writer->Clock().VideoFrameIndex;
}

bool CRecordWriter::AwaitsPicture() const
{
    CAutoLock lock(m_lock);
    return m_writer->AwaitsPicture();
}

CRecordWriter::FailureReport CRecordWriter::AfterFrame(const std::function<void(const QString&)>& save)
{
    if (m_frameCounter++ == m_snapshotFrame && !m_writer->Failed())
        save(SnapshotPath());
    return TakeFailureReport();
}

void CRecordWriter::WriteVideoFrame(ConstFrame frame)
{
    FailureReport report;
    {
        CAutoLock lock(m_lock);
        if (!m_format.HasVideo())
            return;
        m_writer->WriteFrame(frame);
        report = AfterFrame([&](const QString& path) { CreateBitmapFromPixels(path, frame); });
    }
    if (report)
        report();
}

void CRecordWriter::WriteBitmapFrame(const QImage& image)
{
    FailureReport report;
    {
        CAutoLock lock(m_lock);
        if (!m_format.HasVideo() || image.isNull())
            return;
        const QSize size(m_format.width, m_format.height);
        const QImage frame = RecordingImage(image, size);
        m_writer->WriteFrame({frame.constBits(), size.width(), size.height(), int(frame.bytesPerLine())});
        report =
            AfterFrame([&](const QString& path) { SaveImageFile(path, image, ImageFormat::Jpeg, kSnapshotQuality); });
    }
    if (report)
        report();
}

void CRecordWriter::WriteAudio(ByteSpan pcm)
{
    FailureReport report;
    {
        CAutoLock lock(m_lock);
        if (!m_format.HasAudio())
            return;
        m_writer->WriteAudio(pcm);
        report = TakeFailureReport();
    }
    if (report)
        report();
}

std::optional<AvBalance> CRecordWriter::GetAvBalance()
{
    CAutoLock lock(m_lock);
    if (!m_writer->Clock().HasAudio())
        return std::nullopt;
    return m_writer->Clock().Balance(m_writer->StagedAudioBytes());
}

std::optional<QString> CRecordWriter::Finish()
{
    FailureReport report;
    std::optional<QString> failure;
    {
        CAutoLock lock(m_lock);
        m_writer->Finish();
        report = TakeFailureReport();
        failure = m_writer->Failure();
    }
    if (report)
        report();
    return failure;
}
