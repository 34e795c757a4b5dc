/*
 * Keeps an ssf document together with a timeline of which subtitles show when. Both ways of
 * loading parse first and then rebuild the whole timeline from the root definitions. Segments
 * point into those definitions, so they have to be rebuilt or cleared whenever definitions go
 * away.
 */
#include "subtitles/ssf/SubtitleFile.h"

#include <set>

namespace ssf {

void SubtitleFile::Parse(InputStream& in)
{
    GetRootRef().nodes.clear();
    // Emptied before parsing, which may throw: the document then holds what was read so far, with
    // no segments.
    m_segments.clear();
    ParseDefinitions(in, GetRootRef());
    BuildSegments();
}

void SubtitleFile::Append(InputStream& in, float start, float stop, bool setTime)
{
    Reference added;
    ParseDefinitions(in, added);
    for (auto& definition : added.nodes) {
        if (setTime && definition->Type() == u"subtitle") {
            // A fresh block discards the old time whole, including any `scale` and `id`.
            Reference& time = (*definition)[u"time"].SetBlock();
            time.Add(std::make_unique<Definition>(QStringLiteral("start"))).SetNumber(start);
            time.Add(std::make_unique<Definition>(QStringLiteral("stop"))).SetNumber(stop);
        }
        GetRootRef().Add(std::move(definition));
    }
    BuildSegments();
}

void SubtitleFile::BuildSegments()
{
    struct Timed {
        Time time;
        const Definition* subtitle;
    };
    std::vector<Timed> timed;
    std::set<float> bounds;
    TimeOffsets offsets;
    for (const auto& definition : GetRootRef().nodes) {
        Time time;
        try {
            const Definition* text = definition->Find(u"@");
            // The time is read only for a subtitle with a text, so others do not record their ids.
            if (definition->Type() != u"subtitle" || !text || !text->IsValue() ||
                !definition->GetAsTime(time, offsets) || time.stop <= time.start)
                continue;
        } catch (const Exception&) {
            // One unreadable time costs only its own subtitle.
            continue;
        }
        timed.push_back({time, definition.get()});
        bounds.insert(time.start);
        bounds.insert(time.stop);
    }
    m_segments.clear();
    // Cuts time at each start and stop. Subtitles at 0–4 and 2–6 give 0–2 with the first, 2–4 with
    // both and 4–6 with the second.
    for (auto bound = bounds.begin(); bound != bounds.end() && std::next(bound) != bounds.end(); ++bound) {
        Segment segment{*bound, *std::next(bound), {}};
        for (const Timed& entry : timed) {
            if (entry.time.start <= segment.start && segment.stop <= entry.time.stop)
                segment.subtitles.push_back(entry.subtitle);
        }
        if (!segment.subtitles.empty())
            m_segments.push_back(std::move(segment));
    }
}

} // namespace ssf
