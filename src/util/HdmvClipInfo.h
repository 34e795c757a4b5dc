#pragma once

#include "platform/base/Result.h"
#include "platform/base/Time.h"
#include "util/Languages.h"

#include <QStringList>

#include <vector>

struct HdmvStreamEntry {
    uint16_t pid = 0;
    uint8_t codingType = 0;
    QString language; ///< ISO 639-2; empty for video.
    LCID lcid = 0;
};

struct HdmvPlaylist {
    REFERENCE_TIME duration = 0;
    QStringList clips; ///< Paths, in playing order.
};

/// The management files of a Blu-ray disc. One that is damaged or cut short gives VFW_E_INVALID_FILE_FORMAT.
class CHdmvClipInfoFile {
public:
    /// Reads the streams of a clip from its .clpi file. After a failure there are none.
    HRESULT ReadInfo(const QString& path);
    bool IsReady() const { return m_ready; }
    const std::vector<HdmvStreamEntry>& Streams() const { return m_streams; }
    const HdmvStreamEntry* FindStream(uint16_t pid) const;
    static QString GetStreamFormatName(const HdmvStreamEntry& stream);

    static Result<HdmvPlaylist> ReadPlaylist(const QString& bdmvFolder, const QString& fileName);
    /// Takes the disc's folder, or its BDMV, PLAYLIST or STREAM folder. E_FAIL when no playlist has any length.
    static Result<HdmvPlaylist> FindLongestPlaylist(const QString& folder);

private:
    std::vector<HdmvStreamEntry> m_streams;
    bool m_ready = false;
};
