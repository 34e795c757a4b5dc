#pragma once

#include "subtitles/ssf/Node.h"

namespace ssf {

/// A stretch of time in which the same subtitles show.
struct Segment {
    float start = 0;
    float stop = 0;
    std::vector<const Definition*> subtitles;
};

/// An ssf document, and the times of its subtitles.
class SubtitleFile : public NodeFactory {
public:
    /// Replaces the document by the text's. Throws `Exception` on a syntax error.
    void Parse(InputStream& in);
    /// Adds the text's definitions. With `setTime`, each subtitle among them shows from `start` to `stop` seconds,
    /// whatever time it had. Throws `Exception` on a syntax error, and then adds nothing.
    void Append(InputStream& in, float start, float stop, bool setTime = false);

    /// In time order, without gaps filled: every subtitle with a readable time and a text has its place.
    const std::vector<Segment>& Segments() const { return m_segments; }

private:
    void BuildSegments();

    std::vector<Segment> m_segments;
};

} // namespace ssf
