#pragma once

#include <QString>

#include <map>

/// Reads RealText: each <time> tag begins a caption, which lasts until its own end, else until the next one begins,
/// else until the window ends.
class CRealTextParser {
public:
    /// Texts by their start and end in milliseconds, with line feeds and the tags <b>, <i> and <u>.
    using Lines = std::map<std::pair<int, int>, QString>;

    /// False when the text has no <time> tag, or one that cannot be read.
    bool Parse(QStringView text);
    const Lines& ParsedSubtitles() const { return m_lines; }

private:
    Lines m_lines;
};
