#pragma once

#include "platform/graph/BasePin.h"

/// A source of plain bytes, which the next filter pulls from its one output pin.
class CReaderFilter : public CBaseFilter, public IFileSourceFilter {
public:
    using CBaseFilter::CBaseFilter;

    void* NonDelegatingQueryInterface(const IID& iid) override;
    std::vector<CBasePin*> Pins() override;

    /// Once for each filter. Loading the loaded name again opens it anew where the reader can (`Reopen`); the state
    /// lock is not held for that, since a network reader may wait long for its server.
    HRESULT Load(const QString& fileName, const CMediaType* type) final;
    QString GetCurFile() const final { return m_loaded ? m_fileName : QString(); }

protected:
    virtual HRESULT Open(const QString& fileName) = 0;
    /// Opens the loaded name again, while the filter is connected and may be read. E_UNEXPECTED where that means
    /// nothing, as for a local file.
    virtual HRESULT Reopen() { return E_UNEXPECTED; }

    // `IAsyncReader`'s methods, called only after a successful `Open`.
    virtual HRESULT Read(int64_t position, MutableByteSpan buffer) = 0;
    virtual StreamLength Length() = 0;
    virtual void SetFlushing(bool /*flushing*/) {}

private:
    class OutputPin final : public CBasePin, public IAsyncReader {
    public:
        explicit OutputPin(CReaderFilter& reader) : CBasePin(reader, PinDirection::Output, "Output"), m_reader(reader)
        {}

        void* NonDelegatingQueryInterface(const IID& iid) override;
        std::vector<CMediaType> EnumMediaTypes() override { return {m_reader.m_type}; }
        HRESULT CheckMediaType(const CMediaType& type) override;

        HRESULT SyncRead(int64_t position, MutableByteSpan buffer) override;
        Result<StreamLength> Length() override { return m_reader.Length(); }
        HRESULT BeginFlush() override;
        HRESULT EndFlush() override;

    private:
        HRESULT CheckConnect(IPin& peer) override;

        CReaderFilter& m_reader;
    };

    OutputPin m_output{*this};
    std::atomic<bool> m_loaded = false; ///< Once set, the members below no longer change.
    QString m_fileName;
    CMediaType m_type{MEDIATYPE_Stream};
};
