#pragma once

#include "platform/ui/UiString.h"
#include "subtitles/subpic/SubPicImpl.h"
#include "subtitles/subpic/SubPicInterfaces.h"
#include "subtitles/vobsub/VobSubSettings.h"

#include <QString>

#include <optional>

class CTextFile;

/// The display name of a two-letter code held as first letter × 256 + second; "(Not detected)" when unknown.
QString VobSubLanguageName(int id);

/// A VobSub file set: the index (.idx) and the sub-picture packs (.sub, or a .sub inside a .rar), held in memory.
class CVobSubFile : public CVobSubSettings, public ISubStream, public ISubPicProviderImpl {
public:
    static constexpr int kLanguageCount = 32;
    static constexpr size_t kPackSize = 2048;
    /// Its last entry lasts this long when its packet does not say.
    static constexpr int64_t kLastEntryMilliseconds = 3000;

    struct SubEntry {
        int64_t filePosition = 0;
        int64_t start = 0; ///< Milliseconds.
        int64_t stop = 0;  ///< Milliseconds.
        bool forced = false;
        /// From the index's "Vob/Cell ID" comment; none when it gave none.
        std::optional<uint8_t> vobId;
        std::optional<uint8_t> cellId;
        int64_t cellTimeStamp = 0;
        bool valid = false;
    };
    struct SubLanguage {
        int id = 0; ///< First letter × 256 + second; 0 for none.
        QString name;
        QString alternativeName;
        std::vector<SubEntry> entries;
    };
    /// One sub-picture packet with its two sizes.
    struct Packet {
        Bytes bytes;
        int packetSize = 0;
        int dataSize = 0;
    };
    enum SaveKind { kIndexAndSub = 1, kTimingList = 2, kSstScript = 3, kSonScript = 4 };

    explicit CVobSubFile(CCritSec* lock);

    void* NonDelegatingQueryInterface(const IID& iid) override;

    /// Opens "path.idx" with "path.sub" or "path.rar", each extension in any case; `path` may carry any of the set's
    /// extensions.
    bool Open(QString path);
    /// The same from the files' contents; `ifo` is read only for an index older than version 6.
    bool OpenFromMemory(Bytes index, Bytes sub, ByteSpan ifo = {});
    void Close();
    /// What a box says of an index whose first line names no version that is read, as `Open` finds it.
    static constexpr UiString kWrongVersionText{"Wrong file version!", "文件版本不对！", "檔案版本不對！"};

    // Why an open failed. %1 is a file's path, or the index's name in `kBadIndexLineText`.
    static constexpr UiString kIndexUnopenedText{"Cannot open %1", "无法打开 %1", "無法開啟 %1"};
    static constexpr UiString kIfoPaletteUnreadText{"Cannot read the palette from %1", "无法从 %1 读取调色板",
                                                    "無法從 %1 讀取調色盤"};
    static constexpr UiString kPaletteUnreadText{"Cannot read the palette", "无法读取调色板", "無法讀取調色盤"};
    static constexpr UiString kSubUnreadText{"Cannot read %1", "无法读取 %1", "無法讀取 %1"};
    /// %2 is the line's number, %3 the line.
    static constexpr UiString kBadIndexLineText{"%1, line %2: %3", "%1，第 %2 行：%3", "%1，第 %2 行：%3"};

    /// Why the last `Open` failed, in the interface language: `kWrongVersionText` for an index of a version that is
    /// not read, or the file or line that could not be read.
    const QString& ErrorText() const { return m_error; }
    bool HadWrongVersion() const { return m_wrongVersion; }
    /// Keeps the valid entries of `source` and only the packs that they need.
    bool Copy(const CVobSubFile& source);
    bool Save(QString path, int kind) const;
    /// The index as `Save` writes it, with line feeds alone.
    QString IndexText() const;

    const QString& Title() const { return m_title; }
    int CurrentLanguage() const { return m_currentLanguage; }
    const std::array<SubLanguage, kLanguageCount>& Languages() const { return m_languages; }
    std::array<SubLanguage, kLanguageCount>& Languages() { return m_languages; }
    const Bytes& SubImage() const { return m_subImage; }

    std::optional<Packet> GetPacket(int index, int language = -1) const;
    bool GetFrame(int index, int language = -1);
    /// The entry shown at `milliseconds` in the current language, or −1.
    int FrameIndexAt(int64_t milliseconds) const;

    // IPersist and ISubStream
    CLSID GetClassID() const override { return CLSID_VobSubFile; }
    int GetStreamCount() override;
    Result<SubStreamInfo> GetStreamInfo(int index) override;
    int GetStream() override;
    HRESULT SetStream(int index) override;
    HRESULT Reload() override;

    // ISubPicProvider
    SubPosition GetStartPosition(REFERENCE_TIME time, double fps) override;
    SubPosition GetNextPosition(SubPosition position) override;
    REFERENCE_TIME GetStart(SubPosition position, double fps) override;
    REFERENCE_TIME GetStop(SubPosition position, double fps) override;
    bool IsAnimated(SubPosition) override { return false; }
    HRESULT Render(const SubPicBufferDesc& target, REFERENCE_TIME time, double fps, QRect& bounds) override;

private:
    bool ReadIndex(CTextFile& file, const QString& name, int& version);
    bool ReadIfoPalette(ByteSpan ifo);
    bool Finish(const QString& title);
    bool ReadIndexLine(const QString& line, int version, int& currentId, int64_t& delay, int& vobId, int& cellId,
                       int64_t& cellTimeStamp);
    bool ReadSubFile(const QString& path);
    bool ReadSubFromRar(const QString& path);
    void SetEntryTimes();
    /// The index of the language with entries that is the n-th, or −1.
    int NthLanguageWithEntries(int n) const;

    bool WritePair(const QString& indexPath, const QString& subPath) const;
    bool WriteTimingList(const QString& path);
    bool WriteScript(const QString& path, int kind);

    QString m_title;
    Bytes m_subImage;
    int m_currentLanguage = -1;
    std::array<SubLanguage, kLanguageCount> m_languages;
    QString m_error;
    bool m_wrongVersion = false;
};

/// Removes ".ifo", ".idx", ".sub", ".sst", ".son" or ".rar" from the end, in any case.
QString TrimVobSubExtension(const QString& path);
/// The file of the set `base` with `extension` (".idx"), whatever the case of the extension as it stands in the
/// folder: the lower-case one when it is there; `base` + `extension` when none is.
QString VobSubPartPath(const QString& base, const QString& extension);
/// Reads the first ".sub" entry of a RAR archive (RAR 4 or 5); none when there is no such entry or it cannot be read.
std::optional<Bytes> ReadSubFromArchive(const QString& path);
/// The same from an archive in memory.
std::optional<Bytes> ReadSubFromArchive(ByteSpan archive);
