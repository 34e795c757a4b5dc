#pragma once

#include "subtitles/render/SubtitlePainter.h"
#include "subtitles/text/SimpleTextSubtitle.h"

/// What an entry is built for.
struct BuildContext {
    const SubtitleScript& script;
    SubtitleFrame frame;
    EntryTime time;
    WordCache& cache;
};

/// Carries out the tags of one entry, in order: on the subtitle, and on the state in which its next words are made.
/// Malformed tags are passed over, and numbers that cannot be read are 0.
class TagParser {
public:
    /// Borrows the context and the subtitle. A tag without a value goes back to `entryStyle`.
    TagParser(const BuildContext& context, CSubtitle& subtitle, const STSStyle& entryStyle)
        : m_context(context), m_subtitle(subtitle), m_entryStyle(entryStyle), m_style(entryStyle)
    {}

    /// The text between a pair of braces.
    void ParseOverrideTags(QStringView block);
    /// The text between a pair of angle brackets; false when it is no tag.
    bool ParseMarkupTag(QStringView tag);

    const STSStyle& Style() const { return m_style; }
    /// The timing of the next word. The words after it, up to the next karaoke tag, get an empty interval.
    Karaoke TakeKaraoke();
    /// Output pixels for each unit of a drawing; empty while runs are text.
    std::optional<QSizeF> DrawingScale() const;
    int DrawingBaseline() const { return m_drawingBaseline; }

private:
    struct Tag;
    struct Rule;
    static const Rule kRules[];

    /// The window of the latest \t.
    struct Animation {
        int start = 0;
        int end = 0; ///< 0 stands for the end of the subtitle.
        double acceleration = 1;
    };

    /// The value that a tag sets: inside \t, one on the way from `current` to `target`.
    double Interpolate(double target, double current) const;
    QPoint ScaledPoint(const Tag& tag, size_t first) const;
    void StartSyllable(KaraokeKind kind, int64_t milliseconds);
    void ApplyFontAttribute(const QString& name, const QString& value);

    template <STSStyle::ColorRole... kRoles>
    void SetAlpha(const Tag& tag);
    template <STSStyle::ColorRole kRole>
    void SetColor(const Tag& tag);
    template <double STSStyle::*... kFields>
    void SetLength(const Tag& tag);
    template <double STSStyle::*kField>
    void SetReal(const Tag& tag);
    template <double STSStyle::*kField>
    void SetScale(const Tag& tag);
    template <double STSStyle::*kField>
    void SetShear(const Tag& tag);
    template <bool STSStyle::*kField>
    void SetFlag(const Tag& tag);
    template <KaraokeKind kKind>
    void AddSyllable(const Tag& tag);
    template <bool kInverse>
    void SetClip(const Tag& tag);
    void Align(int key);
    void SetAlignment(const Tag& tag);
    void SetLegacyAlignment(const Tag& tag);
    void SetEdgeBlur(const Tag& tag);
    void SetWeight(const Tag& tag);
    void SetCharSet(const Tag& tag);
    void SetFontName(const Tag& tag);
    void SetFontSize(const Tag& tag);
    void ResetScale(const Tag& tag);
    void ResetStyle(const Tag& tag);
    void SetKaraokeTime(const Tag& tag);
    void SetFade(const Tag& tag);
    void SetMove(const Tag& tag);
    void SetPosition(const Tag& tag);
    void SetOrigin(const Tag& tag);
    void SetDrawingLevel(const Tag& tag);
    void SetDrawingBaseline(const Tag& tag);
    void SetWrapStyle(const Tag& tag);
    void Animate(const Tag& tag);

    const BuildContext& m_context;
    CSubtitle& m_subtitle;
    const STSStyle m_entryStyle;
    STSStyle m_style;
    bool m_aligned = false; ///< The first alignment tag wins.
    Animation m_animation;
    int m_animationDepth = 0; ///< How many \t enclose the current tag.
    Karaoke m_karaoke;
    int m_drawingLevel = 0;
    int m_drawingBaseline = 0;
};
