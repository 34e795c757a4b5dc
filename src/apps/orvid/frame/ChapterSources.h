#pragma once

// Where the chapters of the open media come from: the filters of its graph, each offering them in its own way.

#include "platform/base/Com.h"
#include "platform/base/Time.h"

#include <QString>

#include <optional>
#include <span>

struct IBaseFilter;
struct IDSMChapterBag;

/// A tree of chapters, each with its own identifier; the top level hangs under `kRootChapter`.
struct IChapterInfo : virtual IUnknown {
    static constexpr IID kIid = "8E128709-3DC8-4E49-B632-380FCF496B6D"_guid;
    static constexpr uint32_t kRootChapter = 0;

    /// The chapters directly under `parent`.
    virtual int GetChapterCount(uint32_t parent) = 0;
    /// The identifier of the chapter with that number (from 1) under `parent`; 0 when there is none.
    virtual uint32_t GetChapterId(uint32_t parent, int number) = 0;
    /// In 100 ns units; nothing when the chapter cannot be read.
    virtual std::optional<REFERENCE_TIME> GetChapterStart(uint32_t chapter) = 0;
    /// The chapter's name in that ISO 639-2 language and country, or in whatever it has; empty when none.
    virtual QString GetChapterName(uint32_t chapter, const QString& language, const QString& country) = 0;
};

/// Fills the bag from the first kind of source that has any: a filter's own chapter bag, its chapter tree (named in
/// `language`, an ISO 639-2 code), its markers, then its pins' chapter comments; in the filters' order, and sorted by
/// time at the end. The bag is emptied first.
void CollectChapters(std::span<const ComPtr<IBaseFilter>> filters, IDSMChapterBag& bag, const QString& language);

/// The user's language as ISO 639-2, for chapter names: "eng" when the locale's has no such code.
QString ChapterLanguage();

/// A chapter comment's time, "1:02:03.500" and the like: four numbers, each with one character after the first three.
std::optional<REFERENCE_TIME> ParseChapterCommentTime(const QString& text);
