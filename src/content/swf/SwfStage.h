#pragma once

#include "content/swf/SwfMovie.h"

#include <QPainter>

/// What a timeline shows at one frame: the characters at their depths, each sprite with a frame of its own.
class SwfDisplayList {
public:
    struct Item;
    SwfDisplayList();
    ~SwfDisplayList();
    SwfDisplayList(SwfDisplayList&&) noexcept;
    SwfDisplayList& operator=(SwfDisplayList&&) noexcept;

    /// Moves to the next frame, to the first after the last. Sprites on the list move with it, as many as
    /// `spritesLeft` allows (each one moved or made counts), nested no deeper than a bound.
    void Advance(const SwfMovie& movie, const SwfTimeline& timeline, int& spritesLeft, int nesting = 0);
    int Frame() const { return m_frame; }
    const std::map<uint16_t, Item>& Items() const { return m_items; }

private:
    /// `rewound`: the timeline has come back to its first frame from its last.
    void Apply(const SwfMovie& movie, const SwfPlacement& placement, int& spritesLeft, int nesting,
               bool rewound = false);

    std::map<uint16_t, Item> m_items;
    int m_frame = -1;
};

struct SwfDisplayList::Item {
    uint16_t character = 0;
    QTransform matrix;
    SwfColourTransform colourTransform;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    std::unique_ptr<SwfDisplayList> sprite; ///< Of a sprite.
};

/// Plays a movie's main timeline and draws its frames.
class SwfStage {
public:
    explicit SwfStage(const SwfMovie& movie) : m_movie(movie) {}

    /// The frame shown, from 0; -1 before the first.
    int Frame() const { return m_list.Frame(); }
    /// Moves on by one, to the first frame after the last.
    void Advance();
    /// From the start, when the frame lies before the one shown.
    void GoTo(int frame);
    /// Draws the frame shown over what `target` holds, the movie's area scaled to fit it whole and centred.
    void Draw(QImage& target) const;
    /// Where the movie's area lies in a picture of `size`.
    QTransform StageTransform(QSize size) const;

private:
    const SwfMovie& m_movie;
    SwfDisplayList m_list;
};

/// Draws one shape through the painter's transform, its colours transformed.
void DrawSwfShape(QPainter& painter, const SwfMovie& movie, const SwfShape& shape, const SwfColourTransform& colours);
/// A morph shape at a ratio from 0 (the start) to 1.
SwfShape BlendMorph(const SwfMorphShape& morph, double ratio);
