// An ssf document as the text engine shows it: each timed subtitle's text at its time, in the default style. What
// the subtitles share (styles, fonts) is the ssf engine's, and is not read here.

#include "subtitles/ssf/Stream.h"
#include "subtitles/ssf/SubtitleFile.h"
#include "subtitles/text/TextFile.h"
#include "subtitles/text/readers/Readers.h"
#include "subtitles/text/readers/SsfText.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int Milliseconds(float seconds)
{
    return int(std::lround(std::clamp(double(seconds) * 1000, double(INT_MIN), double(INT_MAX))));
}

} // namespace

std::optional<QString> SsfSubtitleText(const ssf::Definition& subtitle)
{
    const ssf::Definition* text = subtitle.Type() == u"subtitle" ? subtitle.Find(u"@") : nullptr;
    if (!text || !text->IsValue(ssf::ValueKind::String))
        return std::nullopt;
    return QString(text->GetAsString()).replace(u'\n', QStringLiteral("\\N"));
}

bool ReadSsf(CTextFile& file, CSimpleTextSubtitle& subtitle, int)
{
    QString text;
    while (const std::optional<QString> line = file.ReadString())
        text += *line + u'\n';
    ssf::SubtitleFile document;
    try {
        ssf::WCharInputStream in(std::move(text));
        document.Parse(in);
    } catch (const ssf::Exception&) {
        return false;
    }
    // Every subtitle's time is read in the document's order, since a later one may start where an earlier one stops.
    ssf::TimeOffsets offsets;
    bool timed = false;
    for (const auto& definition : document.GetRootRef().nodes) {
        if (definition->Type() != u"subtitle")
            continue;
        ssf::Time time;
        try {
            if (!definition->GetAsTime(time, offsets))
                continue;
        } catch (const ssf::Exception&) {
            continue;
        }
        if (const std::optional<QString> shown = SsfSubtitleText(*definition)) {
            subtitle.Add({.text = *shown, .start = Milliseconds(time.start), .end = Milliseconds(time.stop)});
            timed = true;
        }
    }
    return timed;
}
