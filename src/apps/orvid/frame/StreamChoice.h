#pragma once

// Which audio and subtitle stream is chosen, and how stepping through them moves, apart from the graph.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

struct IAMStreamSelect;

/// The chosen subtitle stream, counted over all providers. It can be switched off while remembering the choice; -1 is
/// none chosen.
class SubtitleIndex {
public:
    static constexpr int32_t kNone = -1;

    SubtitleIndex() = default;
    explicit SubtitleIndex(int32_t stored) : m_value(stored) {}

    /// The stored form: bit 31 set while switched off.
    int32_t Stored() const { return m_value; }
    /// The stream shown, or -1 while off or none is chosen.
    int32_t Shown() const { return m_value; }
    bool IsOn() const { return m_value >= 0; }
    /// The stream remembered, on or off; -1 when none was ever chosen.
    int32_t Remembered() const;

    void Choose(int32_t stream) { m_value = stream; }
    /// From none, switches the first stream on.
    void Toggle();
    /// Moves by one over `total` streams, wrapping and keeping the off state.
    void Step(int total, bool forward);

private:
    int32_t m_value = kNone;
};

/// The streams of a selector in one group (0 video, 1 audio, 2 subtitles), in their order.
struct GroupStream {
    int index = 0; ///< In the selector.
    QString name;
    uint32_t locale = 0;
    bool enabled = false;
};
std::vector<GroupStream> StreamsInGroup(IAMStreamSelect& selector, uint32_t group);

/// The English name of a Windows locale's language; empty when unknown.
QString EnglishLanguageName(uint32_t locale);

/// The item text of a stream in a language menu. `unknownNumber` names a stream without a locale.
QString StreamGroupItemText(const GroupStream& stream, int unknownNumber);

/// The item text of one of the audio switcher's streams, in the interface language.
QString AudioTrackItemText(QString name);

/// A menu text with its ampersands shown as such.
QString EscapeMenuText(QString text);
