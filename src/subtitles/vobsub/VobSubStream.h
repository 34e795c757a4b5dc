#pragma once

#include "subtitles/subpic/SubPicImpl.h"
#include "subtitles/subpic/SubPicInterfaces.h"
#include "subtitles/vobsub/VobSubSettings.h"

#include <QString>

#include <list>
#include <mutex>

/// The provider for a VobSub stream that a container carries: the packets arrive one by one, with their times.
class CVobSubStream : public CVobSubSettings, public ISubStream, public ISubPicProviderImpl {
public:
    explicit CVobSubStream(CCritSec* lock);
    ~CVobSubStream() override;

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// `header` is the stream's text header, the settings of an index file.
    void Open(const QString& name, ByteSpan header);
    void Add(REFERENCE_TIME start, REFERENCE_TIME stop, ByteSpan packet);
    void RemoveAll();

    /// A position is a record's id, which is checked against the list on every use.
    SubPosition GetStartPosition(REFERENCE_TIME time, double fps) override;
    SubPosition GetNextPosition(SubPosition position) override;
    REFERENCE_TIME GetStart(SubPosition position, double fps) override;
    REFERENCE_TIME GetStop(SubPosition position, double fps) override;
    bool IsAnimated(SubPosition) override { return false; }
    HRESULT Render(const SubPicBufferDesc& target, REFERENCE_TIME time, double fps, QRect& bounds) override;

    CLSID GetClassID() const override { return CLSID_VobSubStream; }
    int GetStreamCount() override { return 1; }
    Result<SubStreamInfo> GetStreamInfo(int index) override;
    int GetStream() override { return 0; }
    HRESULT SetStream(int index) override { return index == 0 ? S_OK : E_FAIL; }
    HRESULT Reload() override { return E_NOTIMPL; }

private:
    struct SubPicRecord {
        SubPosition id = kNoSubPosition;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        Bytes packet;
    };
    using Records = std::list<SubPicRecord>;

    QString m_name;
    std::mutex m_listLock;
    Records m_records;
    SubPosition m_nextId = 1;
    SubPosition m_decoded = kNoSubPosition; ///< The record that the image holds.
};
