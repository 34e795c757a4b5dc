/*
 * Prints a file's title, author, properties, chapters and resources, one per line. The source is
 * opened without decoders and played into sinks that throw the samples away, but look at the title
 * at each one, as it can change during play. The rest is read after the run, from the first filter
 * that offers the interface concerned; where none does, that part is left out.
 */
#include "Commands.h"
#include "Probe.h"
#include "filters/splitters/base/SplitterInterfaces.h"
#include "util/DSMChapterBag.h"
#include "util/DSMPropertyBag.h"
#include "util/DSMResourceBag.h"

#include <mutex>

namespace {

/// The source's title as the streams pass it: a live source changes it while it plays.
class TitleWatch {
public:
    explicit TitleWatch(ComPtr<IAMMediaContent> content) : m_content(std::move(content)) {}

    // A sample without a start time counts as time 0. The result is S_OK whatever the title, so
    // looking does not end the run.
    HRESULT Look(IMediaSample& sample)
    {
        Look(sample.Properties().start.value_or(0));
        return S_OK;
    }

    void Look(REFERENCE_TIME time)
    {
        if (!m_content)
            return;
        const std::optional<QString> title = m_content->Title();
        // Sinks of several streams can call this from different threads, so the last title and the
        // lines are compared and changed under one lock.
        std::lock_guard lock(m_mutex);
        if (!title || title->isEmpty() || title == m_last)
            return;
        m_lines += "title=" + title->toStdString();
        // The first title is printed without a time and later ones with theirs: "title=A", then
        // "title=B @50000000" for a change seen at that stream time.
        if (m_last)
            m_lines += " @" + std::to_string(time);
        m_lines += '\n';
        m_last = title;
    }

    std::string Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    const ComPtr<IAMMediaContent> m_content;
    mutable std::mutex m_mutex;
    std::optional<QString> m_last;
    std::string m_lines;
};

std::string Line(const QString& text)
{
    return text.toStdString() + '\n';
}

std::string Author(const Probe& probe)
{
    const auto content = probe.Find<IAMMediaContent>();
    const std::optional<QString> author = content ? content->AuthorName() : std::nullopt;
    return author ? Line("author=" + *author) : std::string();
}

std::string Properties(const Probe& probe)
{
    const auto bag = probe.Find<IDSMPropertyBag>();
    if (!bag)
        return {};
    std::string lines;
    // A key whose value cannot be had is still listed, with nothing after the '='.
    for (const QString& key : bag->GetPropertyInfo(0, bag->CountProperties()))
        lines += Line("prop " + key + '=' + bag->GetProperty(key).value_or(QString()));
    return lines;
}

std::string Chapters(const Probe& probe)
{
    const auto bag = probe.Find<IDSMChapterBag>();
    std::string lines;
    // Without a bag the condition fails before the first call. A chapter that comes back null is
    // skipped and the rest still follow.
    for (int i = 0; bag && i < bag->GetChapterCount(); ++i) {
        if (const auto chapter = bag->GetChapter(i))
            lines += Line("chapter " + QString::number(chapter->start) + ' ' + chapter->name);
    }
    return lines;
}

std::string Resources(const Probe& probe)
{
    const auto bag = probe.Find<IDSMResourceBag>();
    std::string lines;
    for (int i = 0; bag && i < bag->GetResourceCount(); ++i) {
        if (const auto resource = bag->GetResource(i))
            lines += Line("resource " + resource->name + ' ' + resource->mime + ' ' +
                          QString::number(resource->data.size()));
    }
    return lines;
}

} // namespace

void ListTags(const Request& request)
{
    Probe probe(request.file, Probe::Streams::Undecoded);
    TitleWatch titles(probe.Find<IAMMediaContent>());
    // Looks once before the run, so that a title known on opening is printed even if no sample
    // arrives.
    titles.Look(0);
    for (IPin* output : probe.SplitterOutputs()) {
        const auto look = [&titles](IMediaSample& sample, const CMediaType&) { return titles.Look(sample); };
        // The null test lets the sink take every type, and WithPreroll hands over preroll samples
        // as well.
        probe.Attach(*output, MakeCom<CProbeSink>(nullptr, CProbeSink::Samples::WithPreroll, look));
    }
    probe.Play(0, request.duration);
    std::fputs((titles.Lines() + Author(probe) + Properties(probe) + Chapters(probe) + Resources(probe)).c_str(),
               stdout);
}
