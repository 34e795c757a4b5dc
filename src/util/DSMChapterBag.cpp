/*
 * Keeps chapters in a vector that is sorted only on demand: adding or changing a chapter clears a
 * flag, and the next FindChapter or SortChapters sorts again. A chapter's index may therefore
 * change with either call.
 */
#include "util/DSMChapterBag.h"

int DSMChapterItem::NextOrder()
{
    static std::atomic<int> counter = 0;
    return counter++;
}

Result<DSMChapterItem> IDSMChapterBagImpl::GetChapter(int index) const
{
    // The cast turns a negative index into a huge one, so one comparison covers both ends.
    if (size_t(index) >= m_chapters.size())
        return Failure{E_INVALIDARG};
    return m_chapters[size_t(index)];
}

HRESULT IDSMChapterBagImpl::SetChapter(int index, REFERENCE_TIME start, std::optional<QString> name)
{
    if (size_t(index) >= m_chapters.size())
        return E_INVALIDARG;
    DSMChapterItem& chapter = m_chapters[size_t(index)];
    chapter.start = start;
    chapter.name = name.value_or(chapter.name);
    m_sorted = false;
    return S_OK;
}

void IDSMChapterBagImpl::AddChapter(REFERENCE_TIME start, const QString& name)
{
    m_chapters.push_back({start, name});
    m_sorted = false;
}

HRESULT IDSMChapterBagImpl::RemoveChapterAt(int index)
{
    if (size_t(index) >= m_chapters.size())
        return E_INVALIDARG;
    // Removing a chapter keeps the others in order, so the flag can stay as it is.
    m_chapters.erase(m_chapters.begin() + index);
    return S_OK;
}

void IDSMChapterBagImpl::RemoveAllChapters()
{
    m_chapters.clear();
    m_sorted = false;
}

int IDSMChapterBagImpl::FindChapter(REFERENCE_TIME time)
{
    SortChapters();
    // With starts 0, 100 and 200, time 150 finds the third, so the answer is 1; a time before 0
    // gives -1.
    return int(std::ranges::upper_bound(m_chapters, time, {}, &DSMChapterItem::start) - m_chapters.begin()) - 1;
}

HRESULT IDSMChapterBagImpl::SortChapters()
{
    if (std::exchange(m_sorted, true))
        return S_FALSE;
    std::ranges::sort(m_chapters, {}, [](const DSMChapterItem& item) { return std::pair(item.start, item.order); });
    return S_OK;
}

void* CDSMChapterBag::NonDelegatingQueryInterface(const IID& iid)
{
    if (void* found = FindInterface<IDSMChapterBag>(this, iid))
        return found;
    return CUnknown::NonDelegatingQueryInterface(iid);
}
