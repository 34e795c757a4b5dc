#pragma once

#include "platform/base/Com.h"
#include "platform/base/Time.h"

#include <vector>

struct DSMChapterItem {
    /// Counts up through the process.
    static int NextOrder();

    REFERENCE_TIME start = 0;
    QString name;
    int order = NextOrder(); ///< Decides between chapters that start together.
};

/// A bad index gives E_INVALIDARG.
struct IDSMChapterBag : virtual IUnknown {
    static constexpr IID kIid = "2D0EBE73-BA82-4E90-859B-C7C48ED3650F"_guid;

    virtual int GetChapterCount() const = 0;
    virtual Result<DSMChapterItem> GetChapter(int index) const = 0;
    /// Without a name, the old one stays.
    virtual HRESULT SetChapter(int index, REFERENCE_TIME start, std::optional<QString> name) = 0;
    virtual void AddChapter(REFERENCE_TIME start, const QString& name) = 0;
    virtual HRESULT RemoveChapterAt(int index) = 0;
    virtual void RemoveAllChapters() = 0;
    /// Sorts, and gives the index of the last chapter that starts at or before the time, or -1.
    virtual int FindChapter(REFERENCE_TIME time) = 0;
    /// S_FALSE when nothing was added or set since the last time.
    virtual HRESULT SortChapters() = 0;
};

/// A base for filters, which answer for its interface and serialise access to it.
class IDSMChapterBagImpl : public IDSMChapterBag {
public:
    virtual ~IDSMChapterBagImpl() = default;

    int GetChapterCount() const override { return int(m_chapters.size()); }
    Result<DSMChapterItem> GetChapter(int index) const override;
    HRESULT SetChapter(int index, REFERENCE_TIME start, std::optional<QString> name) override;
    void AddChapter(REFERENCE_TIME start, const QString& name) override;
    HRESULT RemoveChapterAt(int index) override;
    void RemoveAllChapters() override;
    int FindChapter(REFERENCE_TIME time) override;
    HRESULT SortChapters() override;

private:
    std::vector<DSMChapterItem> m_chapters;
    bool m_sorted = false;
};

/// A bag that belongs to no filter.
class CDSMChapterBag final : public CUnknown, public IDSMChapterBagImpl {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override;
};
