#pragma once

#include "subtitles/render/Word.h"

using WordList = std::vector<std::unique_ptr<CWord>>;

/// The picture of one moment while it is drawn.
struct Canvas {
    SubPicBufferDesc buffer;
    QRect bounds; ///< Of all that has been drawn.
    /// Bytes of overlays and outlines that may still be drawn, which bounds the memory that a script can claim.
    int64_t allowance = int64_t(1) << 22;
    /// What rendering overlays may still take, as for `Rasterizer::RenderOverlay`, which bounds the time.
    int64_t work = Rasterizer::kMostOverlayWork;
};

/// How the lines of a subtitle are drawn at one moment.
struct LinePaint {
    std::vector<QRect> clips; ///< They do not overlap.
    std::span<const uint8_t> mask;
    QPoint origin;    ///< Of rotation, in eighths.
    int64_t time = 0; ///< Milliseconds from the subtitle's start.
    int fade = 0;     ///< 0 for none, 255 for invisible.
};

class CLine {
public:
    /// Takes the words of one line. `lineBreak` is the one that ended it, if any.
    CLine(WordList words, const CWord* lineBreak);

    bool IsBlank() const { return m_words.empty(); }
    Eighths Width() const { return m_width; }
    Eighths Height() const { return m_ascent + m_descent; }
    /// The widest outline, in eighths.
    QSize Border() const { return m_border; }

    /// Each draws with the line's top left corner at that place, in eighths.
    void PaintShadowPass(Canvas& canvas, const LinePaint& paint, Eighths left, Eighths top);
    void PaintOutlinePass(Canvas& canvas, const LinePaint& paint, Eighths left, Eighths top);
    void PaintBodyPass(Canvas& canvas, const LinePaint& paint, Eighths left, Eighths top);

private:
    /// Drops the spaces at both ends and joins what can be drawn as one.
    void MergeWords(WordList& words);
    void Enclose(const CWord& word);
    /// Calls `use` with each word and its top left corner.
    template <class Use>
    void ForEachWord(Eighths left, Eighths top, Use use);

    WordList m_words;
    Eighths m_width = 0;
    Eighths m_ascent = 0;
    Eighths m_descent = 0;
    QSize m_border{0, 0};
};
