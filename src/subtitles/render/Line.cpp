/*
 * Lays out the words of one line and draws them in separate passes for shadow, outline and body.
 * The constructor trims and merges the words, then measures what is left. Each pass walks the
 * words through `ForEachWord`, which sets them on a common baseline, and picks colours and parts
 * from each word's style and karaoke timing. `Draw` does the painting, adds to the canvas bounds
 * and charges its allowance, so the passes share one budget.
 */
#include "subtitles/render/Line.h"

namespace {

// Alphas and fades count transparency: 0 is opaque and 255 is invisible.
constexpr int kInvisible = 255;

/// A colour of the style as the rasterizer takes it.
uint32_t FadedColor(const STSStyle& style, STSStyle::ColorRole role, int fade)
{
    // Multiplies the two opacities and rounds to nearest. Alpha 128 with fade 128 gives (127 * 127
    // + 127) / 255 = 63.
    const int opacity = ((kInvisible - style.alphas[role]) * (kInvisible - fade) + kInvisible / 2) / kInvisible;
    return SwapRedAndBlue(style.colors[role] & 0xFFFFFF) | uint32_t(opacity) << 24;
}

// An outline syllable holds its outline back until the moment it starts. Width on one axis is
// enough to count as an outline.
bool ShowsOutline(const CWord& word, int64_t time)
{
    const bool held = word.Timing().kind == KaraokeKind::Outline && time < word.Timing().start;
    return word.Style().outlineWidthX + word.Style().outlineWidthY > 0 && !held;
}

/// Draws a part of the word itself, or the whole of its opaque box.
void Draw(Canvas& canvas, const LinePaint& paint, CWord& word, QPoint at, std::span<const ColorRun> colors,
          std::optional<OverlayPart> part)
{
    // The check comes before the charge, so the last shape drawn may take the allowance below
    // zero; what follows is skipped.
    if (canvas.allowance <= 0)
        return;
    word.PaintAt(at, paint.origin, {QPoint(), canvas.buffer.Bounds().size() * kEighthsPerPixel}, canvas.work);
    // Without a part the opaque box is drawn instead, and a word that has none draws nothing.
    const CWord* shape = part ? &word : word.OpaqueBox();
    if (!shape || !shape->Overlay())
        return;
    // Charged once for each call, however many clips there are.
    canvas.allowance -=
        std::ssize(shape->Overlay()->body) + std::ssize(shape->Overlay()->bordered) + int64_t(shape->SpanBytes());
    // Because the clips do not overlap, a translucent pixel is blended only once.
    for (const QRect& clip : paint.clips)
        canvas.bounds |=
            shape->DrawOverlay({canvas.buffer, clip, paint.mask}, at, colors, part.value_or(OverlayPart::Body));
}

/// Draws what lies behind the body, in one colour.
void DrawBackdrop(Canvas& canvas, const LinePaint& paint, CWord& word, QPoint at, STSStyle::ColorRole role, bool body,
                  bool border)
{
    const ColorRun color[] = {{FadedColor(word.Style(), role, paint.fade)}};
    // The box is drawn whole, so `body` and `border` have no say in this case.
    if (word.Style().borderStyle == STSStyle::kBorderOpaqueBox)
        Draw(canvas, paint, word, at, color, std::nullopt);
    else if (border)
        Draw(canvas, paint, word, at, color, body ? OverlayPart::BodyAndBorder : OverlayPart::BorderRing);
    else if (body)
        Draw(canvas, paint, word, at, color, OverlayPart::Body);
}

bool IsUpsideDown(const STSStyle& style)
{
    // `remainder` folds the angle into -180 to 180: 200 becomes -160 and is upside down, 350
    // becomes -10 and is not.
    return std::abs(std::remainder(style.angleZ, 360)) > 90;
}

} // namespace

CLine::CLine(WordList words, const CWord* lineBreak)
{
    // Moves words out of `words` and leaves null pointers there. The loop below may still read
    // `words` when the line is blank, because then nothing has been moved.
    MergeWords(words);
    for (const auto& word : m_words)
        m_width += word->Width();
    // A line of spaces has their height, and one without anything half that of its break.
    for (const auto& word : IsBlank() ? words : m_words)
        Enclose(*word);
    if (words.empty() && lineBreak) {
        m_ascent = std::max<Eighths>(lineBreak->Ascent(), 0) / 2;
        m_descent = std::max<Eighths>(lineBreak->Descent(), 0) / 2;
    }
}

void CLine::MergeWords(WordList& words)
{
    // Only the view shrinks. `words` keeps its length, which the constructor tests afterwards.
    std::span inner = words;
    while (!inner.empty() && inner.front()->IsWhiteSpace())
        inner = inner.subspan(1);
    while (!inner.empty() && inner.back()->IsWhiteSpace())
        inner = inner.first(inner.size() - 1);
    // A word that merges into its predecessor stays behind and is destroyed with `words`. Spaces
    // between words are kept, since only the ends are trimmed.
    for (std::unique_ptr<CWord>& word : inner) {
        if (m_words.empty() || !m_words.back()->TryMerge(*word))
            m_words.push_back(std::move(word));
    }
}

void CLine::Enclose(const CWord& word)
{
    m_ascent = std::max(m_ascent, word.Ascent());
    m_descent = std::max(m_descent, word.Descent());
    // Width and height grow independently, so they may come from different words.
    m_border = m_border.expandedTo({RoundHalfUp(word.Style().outlineWidthX), RoundHalfUp(word.Style().outlineWidthY)});
}

template <class Use>
void CLine::ForEachWord(Eighths left, Eighths top, Use use)
{
    for (const auto& word : m_words) {
        // Lowers each word by what its ascent lacks: in a line of ascent 300, a word of ascent 200
        // starts 100 lower.
        use(*word, QPoint(Truncate(double(left)), Truncate(double(top + m_ascent - word->Ascent()))));
        left += word->Width();
    }
}

void CLine::PaintShadowPass(Canvas& canvas, const LinePaint& paint, Eighths left, Eighths top)
{
    ForEachWord(left, top, [&](CWord& word, QPoint at) {
        const STSStyle& style = word.Style();
        // Depths can be negative, so only zero on both axes means no shadow.
        if (style.shadowDepthX == 0 && style.shadowDepthY == 0)
            return;
        const QPoint depth(RoundHalfUp(style.shadowDepthX), RoundHalfUp(style.shadowDepthY));
        // A plain word with an invisible primary colour casts no body shadow, only that of its
        // outline.
        const bool body = word.Timing().kind != KaraokeKind::Plain || style.alphas[STSStyle::kPrimary] < kInvisible;
        DrawBackdrop(canvas, paint, word, at + depth, STSStyle::kShadow, body, ShowsOutline(word, paint.time));
    });
}

void CLine::PaintOutlinePass(Canvas& canvas, const LinePaint& paint, Eighths left, Eighths top)
{
    ForEachWord(left, top, [&](CWord& word, QPoint at) {
        const auto& alphas = word.Style().alphas;
        // The border must not show through a body that is not opaque.
        const bool opaque = alphas[STSStyle::kPrimary] == 0 && alphas[STSStyle::kSecondary] == 0 && paint.fade == 0;
        // This also decides on the opaque box: a word without outline width gets none in this
        // pass.
        if (ShowsOutline(word, paint.time))
            DrawBackdrop(canvas, paint, word, at, STSStyle::kOutline, opaque, true);
    });
}

void CLine::PaintBodyPass(Canvas& canvas, const LinePaint& paint, Eighths left, Eighths top)
{
    ForEachWord(left, top, [&](CWord& word, QPoint at) {
        const STSStyle& style = word.Style();
        const Karaoke& timing = word.Timing();
        uint32_t sung = FadedColor(style, STSStyle::kPrimary, paint.fade);
        uint32_t unsung = FadedColor(style, STSStyle::kSecondary, paint.fade);
        // Only a fill in progress needs two colours. Passing this test also means that `end` is
        // after `start`, so the division below has a positive divisor.
        if (timing.kind != KaraokeKind::Fill || paint.time < timing.start || paint.time >= timing.end) {
            const ColorRun color[] = {{paint.time < timing.start ? unsung : sung}};
            return Draw(canvas, paint, word, at, color, OverlayPart::Body);
        }
        double progress = double(paint.time - timing.start) / double(timing.end - timing.start);
        // The overlay's left end is then the end of the text, so the colours swap sides: at a
        // quarter sung, the first 75% is unsung and the rest sung.
        if (IsUpsideDown(style)) {
            progress = 1 - progress;
            std::swap(sung, unsung);
        }
        // The second colour starts at a whole pixel counted from the overlay's left edge, outline
        // included. With outline 16, width 800 and progress 0.25 that is (16 + 200) >> 3 = 27.
        const ColorRun colors[] = {{sung},
                                   {unsung, Truncate(style.outlineWidthX + progress * double(word.Width())) >> 3}};
        Draw(canvas, paint, word, at, colors, OverlayPart::Body);
    });
}
