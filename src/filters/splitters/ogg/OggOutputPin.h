#pragma once

#include "filters/splitters/base/BaseSplitterOutputPin.h"
#include "filters/splitters/ogg/OggFile.h"

struct OggPacket : Packet {
    int64_t pagePosition = 0; ///< Of the page on which it began.
    REFERENCE_TIME duration = 0;
};

/// One logical stream. It joins pages into packets and times them by the pages' granule positions; a derived class
/// knows the codec. Its pages are split on the thread that reads the file.
class COggSplitterOutputPin : public CBaseSplitterOutputPin {
public:
    /// The packets that end on the page. After a page out of sequence, or `ResetPageState`, a packet whose beginning
    /// was not seen is left out.
    std::vector<OggPacket> SplitPage(const OggPage& page);
    void ResetPageState();

    /// Takes a page of the file's head.
    void CollectHeaders(const OggPage& page);
    virtual bool AwaitsHeaders() const { return false; }
    /// What must come before the first page of each pass.
    virtual std::vector<Packet> PassHeaders() const { return {}; }

    virtual REFERENCE_TIME GranuleToTime(int64_t granule) const = 0;
    /// The values of a key in any case, joined by ';'.
    QString FindComment(const QString& key) const;
    GUID MajorType();

protected:
    /// What a page's granule position says about the last packet that ends on it.
    enum class GranuleMark { Start, End };

    COggSplitterOutputPin(CBaseSplitterFilter& filter, QString name, GranuleMark mark);

    /// Sets the packet's sync point and duration, and takes the codec's framing off its data. False drops it.
    virtual bool ParsePacket(OggPacket& packet) = 0;
    virtual void OnHeaderPacket(const Bytes&) {}
    virtual void OnDiscontinuity() {}

private:
    void OnNewSegment() override { ResetPageState(); }
    std::vector<OggPacket> JoinSegments(const OggPage& page);
    void Stamp(std::vector<OggPacket>& packets, const OggPage& page);
    void ParseComments(ByteSpan block);
    void SetLanguage(const QString& value);

    const GranuleMark m_mark;
    std::vector<std::pair<QString, QString>> m_comments;
    std::optional<OggPacket> m_unfinished;
    std::optional<uint32_t> m_nextSequence;
    std::optional<REFERENCE_TIME> m_nextTime;
};
