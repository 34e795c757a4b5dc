#pragma once

#include "platform/graph/SourceFilter.h"
#include "subtitles/text/SimpleTextSubtitle.h"

class CSubtitleSource;

/// Sends the entries of a text subtitle file, one sample each, from the place a seek asks for.
class CSubtitleStream final : public CSourceSeeking {
public:
    /// Fails with E_FAIL when no reader takes the file or its entries all end at 0.
    static Result<std::unique_ptr<CSubtitleStream>> Open(const QString& fileName, CSubtitleSource& filter);

    std::vector<CMediaType> EnumMediaTypes() override;
    HRESULT CheckMediaType(const CMediaType& type) override;
    /// Sends again from the current start at the new rate.
    HRESULT SetRate(double rate) override;

private:
    CSubtitleStream(CSubtitleSource& filter);

    AllocatorProperties DecideBufferSize() override;
    void OnThreadStartPlay() override;
    HRESULT FillBuffer(IMediaSample& sample) override;

    /// The ASS event of the entry, without its times.
    QByteArray EventText(int index) const;

    CSubtitleSource& m_filter;
    mutable std::mutex m_mutex; ///< Guards the subtitle and the position.
    CSimpleTextSubtitle m_subtitle;
    int m_position = 0; ///< The next entry to send.
};

/// A text subtitle file as a stream of subtitles. The derived filter says in which form.
class CSubtitleSource : public CSource, public IFileSourceFilter, public IAMFilterMiscFlags {
public:
    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// VFW_E_ALREADY_CONNECTED once a file is loaded.
    HRESULT Load(const QString& fileName, const CMediaType* type) override;
    QString GetCurFile() const override;
    uint32_t GetMiscFlags() const override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    /// The stream's type, with a header made from the file. Empty when it cannot be made.
    virtual std::optional<CMediaType> GetMediaType() = 0;

protected:
    using CSource::CSource;

    QString FileName() const;

private:
    mutable std::mutex m_mutex; ///< Guards the members below.
    QString m_fileName;
    std::unique_ptr<CSubtitleStream> m_stream;
};

/// Offers a subtitle file as ASS: its styles in the header, an event in each sample.
class CSubtitleSourceASS final : public CSubtitleSource {
public:
    static constexpr CLSID kClsid = "416782BC-1D87-48C0-8F65-F113A5CB8E15"_guid;

    CSubtitleSourceASS() : CSubtitleSource(kClsid) {}

    std::optional<CMediaType> GetMediaType() override;
};
