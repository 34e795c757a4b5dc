#include "capture/AudioMeter.h"

#include "capture/RecordTexts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

constexpr int kLabelMargin = 2;
constexpr int kPeakMarkWidth = 2;

QString Localised(QString text)
{
    // The longer tokens first, so that the channel letters do not eat into them.
    text.replace("Mic", Tr(kMicrophoneText));
    text.replace("Mix", Tr(kSystemMixText));
    text.replace("L", Tr(kLeftText));
    text.replace("R", Tr(kRightText));
    return text;
}

} // namespace

AudioGrabberIPTransformFilterMeter::AudioGrabberIPTransformFilterMeter(QWidget* parent) : QWidget(parent)
{
    SetLabels("R", "L");
    m_timer.setInterval(1000 / kTicksPerSecond);
    connect(&m_timer, &QTimer::timeout, this, &AudioGrabberIPTransformFilterMeter::Tick);
    m_mailbox->meter = this;
}

AudioGrabberIPTransformFilterMeter::~AudioGrabberIPTransformFilterMeter()
{
    // A post that comes from now on wakes nothing; one posted before is dropped with the meter.
    std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->meter = nullptr;
}

void AudioGrabberIPTransformFilterMeter::SetLabels(const QString& second, const QString& first)
{
    m_labels[0] = Localised(first);
    m_labels[1] = Localised(second);
    update();
}

LevelSink AudioGrabberIPTransformFilterMeter::Sink() const
{
    return [mailbox = m_mailbox](AudioLevels levels) {
        std::lock_guard lock(mailbox->mutex);
        if (levels.block < 0) {
            mailbox->words.clear();
            mailbox->reset = true;
        } else {
            // A new buffer makes what is left of the last one stale.
            if (levels.block == 0)
                mailbox->words.clear();
            mailbox->words.push_back(levels.Word());
        }
        // The meter lives while the lock is held; it takes the post on its own thread.
        if (mailbox->meter && !std::exchange(mailbox->ticking, true))
            QMetaObject::invokeMethod(mailbox->meter, &AudioGrabberIPTransformFilterMeter::Tick, Qt::QueuedConnection);
    };
}

void AudioGrabberIPTransformFilterMeter::Tick()
{
    std::optional<uint32_t> word;
    bool ticking = false;
    {
        std::lock_guard lock(m_mailbox->mutex);
        const bool reset = std::exchange(m_mailbox->reset, false);
        if (reset) {
            std::fill(std::begin(m_level), std::end(m_level), 0.0);
            std::fill(std::begin(m_peak), std::end(m_peak), 0.0);
            update();
        }
        if (!m_mailbox->words.empty()) {
            word = m_mailbox->words.front();
            m_mailbox->words.pop_front();
        }
        // Words after the reset are those of a grabber that measures again.
        if (reset)
            m_mailbox->ticking = word.has_value();
        ticking = m_mailbox->ticking;
    }
    if (!ticking)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
    if (!word)
        return;
    const int samples[2]{int16_t(*word & 0xFFFF), int16_t(*word >> 16)};
    for (int channel = 0; channel < 2; ++channel) {
        const double v = std::abs(samples[channel]);
        m_level[channel] = v >= m_level[channel] ? v : (v + m_level[channel]) / 2;
        m_peak[channel] = std::max(m_peak[channel], m_level[channel]);
    }
    if (isVisible())
        update();
}

void AudioGrabberIPTransformFilterMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The skin's field colours, so that the meter sits in a dark pane as its other fields do.
    painter.fillRect(rect(), palette().color(QPalette::Base));
    const int labelWidth =
        std::max(fontMetrics().horizontalAdvance(m_labels[0]), fontMetrics().horizontalAdvance(m_labels[1])) +
        2 * kLabelMargin;
    const int rowHeight = height() / 2;
    for (int channel = 0; channel < 2; ++channel) {
        m_peak[channel] = std::max(m_peak[channel] - kPeakDecay, m_level[channel]);
        const QRect row(0, channel * rowHeight, width(), rowHeight);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(row.adjusted(kLabelMargin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         m_labels[channel]);

        const QRect bar(labelWidth, row.top() + 1, width() - labelWidth - 1, rowHeight - 2);
        const int filled = int(m_level[channel] * bar.width() / kFullScale);
        if (filled > 0) {
            QLinearGradient gradient(bar.left(), 0, bar.left() + filled, 0);
            gradient.setColorAt(0, Qt::green);
            gradient.setColorAt(1, Qt::red);
            painter.fillRect(QRect(bar.left(), bar.top(), filled, bar.height()), gradient);
        }
        // The mark ends where the peak is.
        const int peak =
            std::max(bar.left() + int(m_peak[channel] * bar.width() / kFullScale) - kPeakMarkWidth, bar.left());
        painter.fillRect(QRect(peak, bar.top(), kPeakMarkWidth, bar.height()), Qt::white);

        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = bar;
        frame.frameShape = QFrame::StyledPanel;
        frame.state |= QStyle::State_Sunken;
        frame.lineWidth = 1;
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    }
}
