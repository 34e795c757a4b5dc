#pragma once

// Timed text as events for the styled-text subtitle engine.

#include "filters/splitters/mp4/SampleEntry.h"

#include <QPoint>
#include <QSize>

namespace mp4 {

/// Where and for how long a text shows.
struct TextStage {
    QSize frame;
    QPoint translation;
    int64_t milliseconds = 0;
};

struct SsaEvent {
    QString line;
    RECT box; ///< The part of the frame that the text is laid out in.
    /// Whether the description or the sample gave the box; without one the text has the whole frame.
    bool boxGiven = false;
};

/// `modifiers` are the boxes that follow the text in its sample.
SsaEvent ConvertTx3gToSsa(const QString& text, const TimedTextEntry& entry, ByteSpan modifiers, const TextStage& stage);

/// The contents of the packets that one sample makes, in UTF-8. Each may be empty.
struct TextPackets {
    QByteArray background;
    QByteArray plain;
    QByteArray styled;
};

/// Without an entry, the text takes the script's style.
TextPackets ConvertTextSample(ByteSpan sample, const TimedTextEntry* entry, const TextStage& stage);

/// The script that the events belong to.
QByteArray SsaHeader(QSize frame);

} // namespace mp4
