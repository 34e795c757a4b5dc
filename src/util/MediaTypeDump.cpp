/*
 * Lists a media type's fields as text, record by record, and then its format block in hexadecimal.
 * Dumper runs its steps in a fixed order, and each adds lines through AddRecord only if the block
 * holds its record. AddRecord also keeps in m_knownSize how far into the block the records reach.
 * The hexadecimal view must come last, since it marks that offset with a bar.
 */
#include "platform/base/ByteReader.h"
#include "util/GuidText.h"
#include "util/MediaTypeDesc.h"
#include "util/MediaTypes.h"

namespace {

#pragma pack(push, 1)
// Packed because AddWaveExtension compares sizes exactly: 18 bytes of WAVEFORMATEX and five single
// bytes make 23, which calls for a cbSize of 5.
struct DOLBYAC3WAVEFORMAT {
    // Other wave blocks share this format type, so it does not prove that a block is AC-3; the tag
    // and the size must be checked as well.
    static constexpr GUID kFormatType = FORMAT_WaveFormatEx;

    WAVEFORMATEX wfx;
    uint8_t bBigEndian;
    uint8_t bsid;
    uint8_t lfeon;
    uint8_t copyrightb;
    uint8_t nAuxBitsCode;
};
#pragma pack(pop)

/// Where the hexadecimal view marks the end of an MPEG-1 record: a few bytes into its sequence header.
constexpr size_t kMpeg1KnownSize = 103;

QString Decimal(const char* name, int64_t value)
{
    return QString::asprintf("%s: %lld", name, qint64(value));
}

// `digits` is a minimum width, filled with zeros: a tag of 1 with 4 digits gives "0x0001", and a
// longer value is not cut.
QString Hex(const char* name, uint32_t value, int digits = 8)
{
    return QString::asprintf("%s: 0x%0*x", name, digits, value);
}

QString Rectangle(const char* name, RECT rect)
{
    return QString::asprintf("%s: (%d,%d)-(%d,%d)", name, rect.left, rect.top, rect.right, rect.bottom);
}

QString Identifier(const char* name, const GUID& guid)
{
    return QString("%1: %2 %3").arg(name, DescribeMediaGuid(guid), FormatGuid(guid));
}

// Good for one run, as Run moves the lines out; hence it can be called only on an rvalue. The type
// is held by reference and must outlive the dumper.
class Dumper {
public:
    explicit Dumper(const CMediaType& type) : m_type(type) {}

    QStringList Run() &&
    {
        AddMediaType();
        AddVideo();
        AddWave();
        AddVorbis();
        AddSubtitleInfo();
        AddHexView();
        return std::move(m_lines);
    }

private:
    // `knownSize` counts from the start of the block, so overlapping records take the maximum and
    // not the sum: WAVEFORMATEX reaches 18 and WAVEFORMATEXTENSIBLE 40, which leaves 40. Pass 0
    // for lines that explain no part of the block. The empty string puts a blank line after each
    // record.
    void AddRecord(const char* title, size_t knownSize, const QStringList& fields)
    {
        m_lines << title << fields << QString();
        m_knownSize = std::max(m_knownSize, knownSize);
    }

    void AddMediaType();
    void AddVideo();
    void AddVideoInfo2();
    void AddMpegInfo();
    void AddBitmapHeader(const BITMAPINFOHEADER& bitmap);
    void AddWave();
    void AddWaveExtension(const WAVEFORMATEX& wave);
    void AddVorbis();
    void AddSubtitleInfo();
    void AddHexView();

    const CMediaType& m_type;
    QStringList m_lines;
    size_t m_knownSize = 0; ///< How much of the block the records explain.
};

void Dumper::AddMediaType()
{
    AddRecord("AM_MEDIA_TYPE: ", 0,
              {
                  Identifier("majortype", m_type.majortype),
                  Identifier("subtype", m_type.subtype),
                  Identifier("formattype", m_type.formattype),
                  Decimal("bFixedSizeSamples", m_type.bFixedSizeSamples),
                  Decimal("bTemporalCompression", m_type.bTemporalCompression),
                  Decimal("lSampleSize", m_type.lSampleSize),
                  Decimal("cbFormat", std::ssize(m_type.format)),
              });
}

void Dumper::AddVideo()
{
    const auto info = GetVideoInfo(m_type);
    // GetVideoInfo reads Dirac blocks too, but here they are left to the hexadecimal view.
    if (!info || m_type.formattype == FORMAT_DiracVideoInfo)
        return;
    // `info` is a copy in the VIDEOINFOHEADER layout, whichever kind of block it came from. For
    // the longer kinds, the records that follow raise the known size further.
    AddRecord("VIDEOINFOHEADER:", sizeof *info,
              {
                  Rectangle("rcSource", info->rcSource),
                  Rectangle("rcTarget", info->rcTarget),
                  Decimal("dwBitRate", info->dwBitRate),
                  Decimal("dwBitErrorRate", info->dwBitErrorRate),
                  Decimal("AvgTimePerFrame", info->AvgTimePerFrame),
              });
    if (m_type.formattype == FORMAT_VideoInfo2 || m_type.formattype == FORMAT_MPEG2Video)
        AddVideoInfo2();
    AddMpegInfo();
    AddBitmapHeader(info->bmiHeader);
}

void Dumper::AddVideoInfo2()
{
    // Needs no overrun check: for the two format types that lead here, GetVideoInfo has already
    // read a whole VIDEOINFOHEADER2.
    const auto info = ByteReader(m_type.format).Read<VIDEOINFOHEADER2>();
    AddRecord("VIDEOINFOHEADER2:", sizeof info,
              {
                  Hex("dwInterlaceFlags", info.dwInterlaceFlags),
                  Hex("dwCopyProtectFlags", info.dwCopyProtectFlags),
                  Decimal("dwPictAspectRatioX", info.dwPictAspectRatioX),
                  Decimal("dwPictAspectRatioY", info.dwPictAspectRatioY),
                  Hex("dwControlFlags", info.dwControlFlags),
                  Hex("dwReserved2", info.dwReserved2),
              });
}

void Dumper::AddMpegInfo()
{
    // Generic because the MPEG-1 and MPEG-2 records are separate types that merely have these
    // field names in common.
    const auto sharedFields = [](const auto& info) {
        return QStringList{Decimal("dwStartTimeCode", info.dwStartTimeCode),
                           Decimal("cbSequenceHeader", info.cbSequenceHeader)};
    };
    if (const auto* info = m_type.Format<MPEG1VIDEOINFO>())
        AddRecord("MPEG1VIDEOINFO:", kMpeg1KnownSize, sharedFields(*info));
    if (const auto* info = m_type.Format<MPEG2VIDEOINFO>()) {
        AddRecord("MPEG2VIDEOINFO:", sizeof *info,
                  sharedFields(*info) << Hex("dwProfile", info->dwProfile) << Hex("dwLevel", info->dwLevel)
                                      << Hex("dwFlags", info->dwFlags));
    }
}

void Dumper::AddBitmapHeader(const BITMAPINFOHEADER& bitmap)
{
    // Values up to 255 are plain numbers, such as 0 for BI_RGB and 3 for BI_BITFIELDS. Larger ones
    // are shown as four-character codes.
    const uint32_t compression = bitmap.biCompression;
    AddRecord(
        "BITMAPINFOHEADER:", sizeof bitmap,
        {
            Decimal("biSize", bitmap.biSize),
            Decimal("biWidth", bitmap.biWidth),
            Decimal("biHeight", bitmap.biHeight),
            Decimal("biPlanes", bitmap.biPlanes),
            Decimal("biBitCount", bitmap.biBitCount),
            "biCompression: " + (compression > UINT8_MAX ? FourCCText(compression) : QString::number(compression)),
            Decimal("biSizeImage", bitmap.biSizeImage),
            Decimal("biXPelsPerMeter", bitmap.biXPelsPerMeter),
            Decimal("biYPelsPerMeter", bitmap.biYPelsPerMeter),
            Decimal("biClrUsed", bitmap.biClrUsed),
            Decimal("biClrImportant", bitmap.biClrImportant),
        });
}

void Dumper::AddWave()
{
    const auto* wave = m_type.Format<WAVEFORMATEX>();
    if (!wave)
        return;
    AddRecord("WAVEFORMATEX:", sizeof *wave,
              {
                  Hex("wFormatTag", wave->wFormatTag, 4),
                  Decimal("nChannels", wave->nChannels),
                  Decimal("nSamplesPerSec", wave->nSamplesPerSec),
                  Decimal("nAvgBytesPerSec", wave->nAvgBytesPerSec),
                  Decimal("nBlockAlign", wave->nBlockAlign),
                  Decimal("wBitsPerSample", wave->wBitsPerSample),
                  Decimal("cbSize", wave->cbSize) + " (extra bytes)",
              });
    AddWaveExtension(*wave);
}

void Dumper::AddWaveExtension(const WAVEFORMATEX& wave)
{
    // The tag alone is not enough: cbSize must also promise exactly the record's extra bytes, 22
    // for WAVEFORMATEXTENSIBLE (18 + 22 = 40). With any other cbSize only the WAVEFORMATEX lines
    // appear. A null `record` means that the block does not hold it.
    const auto is = [&](const auto* record, uint16_t tag) {
        return record && wave.wFormatTag == tag && sizeof wave + wave.cbSize == sizeof *record;
    };
    if (const auto* extensible = m_type.Format<WAVEFORMATEXTENSIBLE>(); is(extensible, WAVE_FORMAT_EXTENSIBLE)) {
        // The first field is a union whose meaning depends on the base header: with wBitsPerSample
        // at 0 it counts samples per block, otherwise the valid bits of a sample.
        AddRecord("WAVEFORMATEXTENSIBLE:", sizeof *extensible,
                  {
                      Decimal(wave.wBitsPerSample ? "wValidBitsPerSample" : "wSamplesPerBlock",
                              extensible->wValidBitsPerSample),
                      Hex("dwChannelMask", extensible->dwChannelMask),
                      "SubFormat: " + FormatGuid(GUID(extensible->SubFormat)),
                  });
    }
    if (const auto* ac3 = m_type.Format<DOLBYAC3WAVEFORMAT>(); is(ac3, WAVE_FORMAT_DOLBY_AC3)) {
        AddRecord("DOLBYAC3WAVEFORMAT:", sizeof *ac3,
                  {
                      Decimal("bBigEndian", ac3->bBigEndian),
                      Decimal("bsid", ac3->bsid),
                      Decimal("lfeon", ac3->lfeon),
                      Decimal("copyrightb", ac3->copyrightb),
                      Decimal("nAuxBitsCode", ac3->nAuxBitsCode),
                  });
    }
}

void Dumper::AddVorbis()
{
    if (const auto* vorbis = m_type.Format<VORBISFORMAT>()) {
        // The bit rates go through int32_t so that a field with all bits set prints as -1 and not
        // as 4294967295.
        AddRecord("VORBISFORMAT:", sizeof *vorbis,
                  {
                      Decimal("nChannels", vorbis->nChannels),
                      Decimal("nSamplesPerSec", vorbis->nSamplesPerSec),
                      Decimal("nMinBitsPerSec", int32_t(vorbis->nMinBitsPerSec)),
                      Decimal("nAvgBitsPerSec", int32_t(vorbis->nAvgBitsPerSec)),
                      Decimal("nMaxBitsPerSec", int32_t(vorbis->nMaxBitsPerSec)),
                      QString::asprintf("fQuality: %.3f", double(vorbis->fQuality)),
                  });
    }
    // Both Vorbis records have the same title; the field names tell them apart.
    if (const auto* vorbis = m_type.Format<VORBISFORMAT2>()) {
        AddRecord("VORBISFORMAT:", sizeof *vorbis,
                  {
                      Decimal("Channels", vorbis->Channels),
                      Decimal("SamplesPerSec", vorbis->SamplesPerSec),
                      Decimal("BitsPerSample", vorbis->BitsPerSample),
                      QString::asprintf("HeaderSize: {%u, %u, %u}", vorbis->HeaderSize[0], vorbis->HeaderSize[1],
                                        vorbis->HeaderSize[2]),
                  });
    }
}

void Dumper::AddSubtitleInfo()
{
    constexpr size_t kCodeLength = 3;
    const auto* info = m_type.Format<SUBTITLEINFO>();
    if (!info)
        return;
    // The whole fixed array is converted, so a name that fills it without a terminator is still
    // bounded. The text is then cut at the first null.
    const QString trackName = QString::fromUtf16(info->TrackName, std::ssize(info->TrackName));
    AddRecord("SUBTITLEINFO:", sizeof *info,
              {
                  Decimal("dwOffset", info->dwOffset),
                  "IsoLang: " + QString::fromLatin1(info->IsoLang, qsizetype(qstrnlen(info->IsoLang, kCodeLength))),
                  "TrackName: " + trackName.section(QChar::Null, 0, 0),
              });
}

// Each line has the offset, up to 16 bytes in hexadecimal, and the same bytes as characters, with
// a dot for those below a space.
void Dumper::AddHexView()
{
    constexpr size_t kBytesPerLine = 16;
    const Bytes& block = m_type.format;
    QStringList lines;
    for (size_t start = 0; start < block.size(); start += kBytesPerLine) {
        QString digits;
        QString characters;
        for (size_t i = start; i < std::min(start + kBytesPerLine, block.size()); ++i) {
            digits += QString::asprintf("%c%02x", i > 0 && i == m_knownSize ? '|' : ' ', block[i]);
            characters += QChar(block[i] < ' ' ? '.' : block[i]);
        }
        // Each byte takes three characters; padding a short last line to 48 keeps its characters
        // in their column.
        lines += QString::asprintf("%04zx:", start) + digits.leftJustified(3 * kBytesPerLine) + u' ' + characters;
    }
    // An empty block gets no title either.
    if (!lines.isEmpty())
        AddRecord("pbFormat:", 0, lines);
}

} // namespace

QStringList CMediaTypeDesc::Dump(const CMediaType& type)
{
    return Dumper(type).Run();
}
