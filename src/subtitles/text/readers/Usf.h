#pragma once

#include "subtitles/text/SimpleTextSubtitle.h"

class QXmlStreamAttributes;
class QXmlStreamReader;

/// A document in the Universal Subtitle Format: its styles, and its text and karaoke lines.
class CUSFSubtitles {
public:
    /// False when the text is not well-formed XML, or not USF.
    bool Read(const QString& document);
    /// Appends the styles and entries. False when the subtitle is left without any entry.
    bool FillSubtitle(CSimpleTextSubtitle& subtitle) const;

private:
    void ReadStyle(QXmlStreamReader& xml);
    void ReadSubtitle(QXmlStreamReader& xml);
    void ReadText(QXmlStreamReader& xml, STSEntry entry);
    void ApplyPosition(const QXmlStreamAttributes& attributes, STSStyle& style) const;
    STSStyle StyleNamed(const QString& name) const;

    QSize m_resolution = kUsualPlayResolution;
    CSTSStyleMap m_styles;
    std::vector<STSEntry> m_entries;
};
