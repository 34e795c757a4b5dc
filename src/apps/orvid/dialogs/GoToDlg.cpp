#include "apps/orvid/dialogs/GoToDlg.h"

#include "platform/ui/UiString.h"
#include "skin/Skin.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace {

constexpr UiString kGoToCaptionText{"Go To...", "转到...", "跳至..."};
constexpr UiString kGoToTimeText{"Time (hh:mm:ss.ms)", "时间 (时:分:秒.毫秒)", "時間 (時:分:秒.毫秒)"};
constexpr UiString kGoToFrameText{"Frame (%1 fps)", "帧 (%1 fps)", "畫格 (%1 fps)"};
constexpr UiString kGoText{"Go!", "转到!", "跳至!"};

QString TimeText(int64_t ms)
{
    return QString::asprintf("%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3'600'000),
                             static_cast<long long>(ms / 60'000 % 60), static_cast<long long>(ms / 1000 % 60),
                             static_cast<long long>(ms % 1000));
}

} // namespace

CGoToDlg::CGoToDlg(int64_t positionMs, double frameRate, QWidget* parent)
    : QDialog(parent),
      m_frameRate(frameRate),
      m_time(new QLineEdit(TimeText(std::max<int64_t>(positionMs, 0)))),
      m_frame(new QLineEdit)
{
    setWindowTitle(Tr(kGoToCaptionText));
    auto* form = new QFormLayout(this);
    const auto row = [&](QLineEdit* edit, void (CGoToDlg::*go)()) {
        auto* line = new QHBoxLayout;
        auto* button = new QPushButton(Tr(kGoText));
        line->addWidget(edit, 1);
        line->addWidget(button);
        connect(button, &QPushButton::clicked, this, go);
        connect(edit, &QLineEdit::returnPressed, this, go);
        return line;
    };
    form->addRow(Tr(kGoToTimeText), row(m_time, &CGoToDlg::OnGoToTime));
    if (frameRate > 0) {
        m_frame->setText(QString::number(std::llround(double(positionMs) * frameRate / 1000)));
        form->addRow(Tr(kGoToFrameText).arg(frameRate, 0, 'f', 3), row(m_frame, &CGoToDlg::OnGoToFrame));
    } else {
        m_frame->hide();
    }
    m_time->selectAll();
}

std::optional<int64_t> CGoToDlg::ParseTime(const QString& text)
{
    const QStringList fields = text.trimmed().split(u':');
    if (fields.size() > 3)
        return std::nullopt;
    double seconds = 0;
    for (int i = 0; i < fields.size(); ++i) {
        bool ok = false;
        // Only the seconds may have a fraction; a field after the first stays below 60.
        const double value = i == fields.size() - 1 ? fields[i].toDouble(&ok) : double(fields[i].toUInt(&ok));
        if (!ok || !(value >= 0) || (i > 0 && value >= 60))
            return std::nullopt;
        seconds = seconds * 60 + value;
    }
    return std::llround(seconds * 1000);
}

void CGoToDlg::OnGoToTime()
{
    if (const std::optional<int64_t> ms = ParseTime(m_time->text())) {
        m_result = *ms;
        accept();
    }
}

void CGoToDlg::OnGoToFrame()
{
    bool ok = false;
    const qlonglong frame = m_frame->text().trimmed().toLongLong(&ok);
    if (!ok || frame < 0 || m_frameRate <= 0)
        return;
    m_result = std::llround(double(frame) * 1000 / m_frameRate);
    accept();
}
