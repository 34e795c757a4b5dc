/*
 * Turns the formats a capture pin offers into a type list and a size list, and keeps a device's
 * chosen format between runs. FillLists builds a model of named types with their entries, fills
 * both combo boxes from it and selects the pin's current format; the video and audio versions
 * differ in the functions handed to it. List items carry addresses of model elements as plain
 * numbers, so the model must outlive the items and be refilled together with them. FillSizes,
 * VideoEntryOf and AudioEntryOf turn those numbers back into pointers. Storage is a separate path:
 * a fixed-size record plus the format block, whose length is checked on loading before a type is
 * returned.
 */
#include "capture/CaptureFormats.h"

#include "platform/base/ByteReader.h"
#include "platform/base/ByteWriter.h"
#include "platform/base/Profile.h"
#include "platform/graph/FormatBlocks.h"
#include "platform/graph/MediaGuids.h"
#include "util/MediaTypes.h"

#include <QAbstractItemView>
#include <QComboBox>

#include <cmath>

namespace {

// Three GUIDs of 16 bytes and six 32-bit fields: 48 + 24 = 72. StoredMediaTypeRecord must write
// exactly this much, since a record of another size is refused on loading.
constexpr size_t kStoredRecordBytes = 72;
// Names of the two values in a device's section. Types stored under other names would no longer be
// found.
constexpr char16_t kMediaTypeValue[] = u"MediaType";
constexpr char16_t kFormatValue[] = u"Format";
/// Room beside a list's widest text for its margins and scroll bar.
constexpr int kListMargin = 32;
/// The picture aspect that sizes not of 4:3 are given.
constexpr uint32_t kAspectX = 4;
constexpr uint32_t kAspectY = 3;

/// The rows of a bitmap whose height is negative when it runs top-down; any stored height has some.
int Rows(int32_t height)
{
    // Widening to 64 bits first matters for the lowest 32-bit value, whose absolute value does not
    // fit in 32 bits; it is clamped to 2147483647. A top-down height of -480 gives 480.
    return int(std::min<int64_t>(std::abs(int64_t(height)), std::numeric_limits<int32_t>::max()));
}

// Points at the frame length inside the type's own format block, so ChooseVideoFormat can change
// the rate through it. Null for a type with neither video header.
REFERENCE_TIME* FrameLengthOf(CMediaType& type)
{
    if (auto* info = type.Format<VIDEOINFOHEADER>())
        return &info->AvgTimePerFrame;
    if (auto* info = type.Format<VIDEOINFOHEADER2>())
        return &info->AvgTimePerFrame;
    return nullptr;
}

// The read-only form: the casts serve to reach the lookup above, and nothing is written through
// them. A type without a frame length gives 0, which RateOf shows as a rate of 0.
REFERENCE_TIME FrameLengthOf(const CMediaType& type)
{
    return FrameLengthOf(const_cast<CMediaType&>(type)) ? *FrameLengthOf(const_cast<CMediaType&>(type)) : 0;
}

// The lowest byte is the first character: 0x34363248 gives 0x48, 0x32, 0x36, 0x34, which reads
// "H264".
QString FourCCText(uint32_t code)
{
    return QString::asprintf("%c%c%c%c", char(code & 0xFF), char((code >> 8) & 0xFF), char((code >> 16) & 0xFF),
                             char((code >> 24) & 0xFF));
}

// Looks at all of the GUID but its first field, so a subtype built on this common tail passes
// whatever its Data1 is. The callers then read the FOURCC or the wave format tag from Data1.
bool IsFourCCSubtype(const GUID& subtype)
{
    return subtype.ToString().toUpper().contains("0000-0010-8000-00AA00389B71");
}

// Frame lengths count units of 100 ns, so 400000 gives 25 frames per second. A length of 0 means
// no known rate and must not reach the division.
double RateOf(REFERENCE_TIME frameLength)
{
    return frameLength == 0 ? 0 : double(kUnitsPerSecond) / double(frameLength);
}

// Builds the text that also serves as a key: FillLists and FillSizes find the size to select by
// comparing it. A plain header gives "720x576 25.00", and a VIDEOINFOHEADER2 with interlace flags
// 1 and aspect 4:3 gives "720x576 25.00 i01 4:3". That suffix keeps the two apart where size and
// rate agree.
QString VideoSizeText(const CMediaType& type)
{
    const BITMAPINFOHEADER* bitmap = PictureBitmapHeader(type);
    if (!bitmap)
        return "Default";
    QString text = QString::asprintf("%dx%d %.2f", bitmap->biWidth, bitmap->biHeight, RateOf(FrameLengthOf(type)));
    if (const auto* info = type.Format<VIDEOINFOHEADER2>())
        text += QString::asprintf(" i%02x %d:%d", info->dwInterlaceFlags, info->dwPictAspectRatioX,
                                  info->dwPictAspectRatioY);
    return text;
}

// Widens the popup and not the box itself, so long entries can be read in full when the list drops
// down.
void WidenList(QComboBox& list)
{
    int widest = 0;
    for (int i = 0; i < list.count(); ++i)
        widest = std::max(widest, list.fontMetrics().horizontalAdvance(list.itemText(i)));
    list.view()->setMinimumWidth(widest + kListMargin);
}

/// The block of a VIDEOINFOHEADER2 made of a VIDEOINFOHEADER: the bitmap header, and what follows it, moves back by
/// the longer record's extra fields.
CMediaType WithPictureAspect(const CMediaType& type)
{
    const auto& info = *type.Format<VIDEOINFOHEADER>();
    VIDEOINFOHEADER2 longer{};
    longer.rcSource = info.rcSource;
    longer.rcTarget = info.rcTarget;
    longer.dwBitRate = info.dwBitRate;
    longer.dwBitErrorRate = info.dwBitErrorRate;
    longer.AvgTimePerFrame = info.AvgTimePerFrame;
    longer.dwPictAspectRatioX = kAspectX;
    longer.dwPictAspectRatioY = kAspectY;
    longer.bmiHeader = info.bmiHeader;
    CMediaType copy = type;
    // The bytes behind the shorter header, such as a palette or codec data, are carried over
    // behind the longer one.
    copy.SetFormat(longer, type.BytesAfter<VIDEOINFOHEADER>());
    return copy;
}

/// Adds the extra sizes that the entry's range admits to a type that has only it.
void AddExtraSizes(CVidFormatArray& model)
{
    for (const auto& format : model.types) {
        // A pin that lists several sizes for a type has named its choices itself; a single entry
        // with a range leaves them to be spelled out here.
        if (format->entries.size() != 1)
            continue;
        const VideoFormatEntry entry = *format->entries.front();
        const BITMAPINFOHEADER* bitmap = PictureBitmapHeader(entry.type);
        if (!bitmap)
            continue;
        const VIDEO_STREAM_CONFIG_CAPS& caps = entry.caps;
        // A granularity of 0 admits every size, as one of 1 does.
        const int stepX = std::max(caps.OutputGranularity.width(), 1);
        const int stepY = std::max(caps.OutputGranularity.height(), 1);
        for (const QSize size : kExtraCaptureSizes) {
            const int w = size.width();
            const int h = size.height();
            // The entry's own size is in the list already. Rows makes a top-down picture compare
            // equal to the same size stored bottom-up.
            if (w == bitmap->biWidth && h == Rows(bitmap->biHeight))
                continue;
            // The size itself must be a multiple of the step, not its distance from the minimum.
            // With a step of 16, a width of 720 passes as 45 steps.
            if (w < caps.MinOutputSize.width() || w > caps.MaxOutputSize.width() || h < caps.MinOutputSize.height() ||
                h > caps.MaxOutputSize.height() || w % stepX != 0 || h % stepY != 0)
                continue;
            CMediaType copy = entry.type;
            BITMAPINFOHEADER& header = *PictureBitmapHeader(copy);
            header.biWidth = w;
            header.biHeight = h;
            header.biSizeImage = uint32_t(int64_t(header.biBitCount) * w * h / 8);
            if (copy.formattype == FORMAT_VideoInfo) {
                // The copy keeps its compression and bit depth, and so its TypeName. AddFormat
                // therefore appends to the entries of this same type and does not grow model.types
                // while the outer loop walks it. Sizes that the table holds twice, such as
                // 768x576, are turned away the second time as equal types.
                model.AddFormat(copy, caps);
                // A size that is not 4:3 in square pixels gets a second entry that states the 4:3
                // aspect. For 720x576, 2304 differs from 2160, so both are added; for 640x480 both
                // products are 1920 and one entry is enough.
                if (h * 4 != w * 3)
                    model.AddFormat(WithPictureAspect(copy), caps);
            } else {
                auto& longer = *copy.Format<VIDEOINFOHEADER2>();
                longer.dwPictAspectRatioX = kAspectX;
                longer.dwPictAspectRatioY = kAspectY;
                model.AddFormat(copy, caps);
            }
        }
    }
}

// The item data is a bare address with no type attached, so Caps must be the one the list was
// filled with. An index of -1, which a combo box reports for no selection, gives null.
template <class Caps>
const CFormatElem<Caps>* EntryAt(const QComboBox& list, int index)
{
    if (index < 0 || index >= list.count())
        return nullptr;
    return reinterpret_cast<const CFormatElem<Caps>*>(list.itemData(index).value<quintptr>());
}

template <class Caps>
bool FillSizes(QComboBox& typeList, QComboBox& sizeList, const CFormatArray<Caps>& model)
{
    // The text must be read before the list is cleared. It is looked up again among the new type's
    // sizes, so the same size stays selected across a change of type where the new type has it.
    const QString kept = sizeList.currentText();
    sizeList.clear();
    sizeList.setEnabled(false);
    const int selected = typeList.currentIndex();
    if (selected < 0)
        return false;
    const auto* format = reinterpret_cast<const CFormat<Caps>*>(typeList.itemData(selected).value<quintptr>());
    if (!format)
        return false;
    for (const auto& entry : format->entries)
        sizeList.addItem(model.SizeName(entry.get()), QVariant::fromValue(quintptr(entry.get())));
    WidenList(sizeList);
    // A text that is not found gives -1, which leaves nothing selected and makes the function
    // return false.
    sizeList.setCurrentIndex(sizeList.findText(kept, Qt::MatchFixedString));
    sizeList.setEnabled(sizeList.count() > 0);
    return sizeList.currentIndex() >= 0;
}

/// The routine both lists share; `isVideo` adds the extra sizes and names a bare video type's size.
template <class Caps>
void FillLists(IAMStreamConfig* config, CFormatArray<Caps>& model, QComboBox& typeList, QComboBox& sizeList,
               CMediaType& chosen, const std::function<Caps(const StreamCapability&)>& capsOf,
               const std::function<void()>& extras, const std::function<Caps(const CMediaType&)>& defaults,
               const QString& noSize)
{
    // The model's elements are freed here, and the items that held their addresses are removed
    // right after. Nothing may read an entry from either list between these steps.
    model.types.clear();
    typeList.clear();
    sizeList.clear();
    typeList.setEnabled(false);
    sizeList.setEnabled(false);
    if (!config)
        return;
    // An empty major type in the pin's answer is taken to mean that it has no current format.
    const CMediaType current = config->GetFormat();
    const bool hasCurrent = !current.majortype.IsNull();
    for (int i = 0; i < config->GetNumberOfCapabilities(); ++i)
        if (const std::optional<StreamCapability> capability = config->GetStreamCaps(i))
            model.AddFormat(capability->type, capsOf(*capability));
    // The extras run before the fallback below, so a type made from the current format alone gets
    // no extra sizes.
    extras();
    if (model.types.empty()) {
        // Nothing was listed and the current format is neither video nor sound. The null major
        // type tells the caller that there is no choice, and both lists stay empty and disabled.
        if (!hasCurrent || (current.majortype != MEDIATYPE_Video && current.majortype != MEDIATYPE_Audio)) {
            chosen.majortype = GUID_NULL;
            return;
        }
        model.AddFormat(current, defaults(current));
    }
    for (const auto& format : model.types)
        typeList.addItem(format->name, QVariant::fromValue(quintptr(format.get())));

    CFormat<Caps>* format = nullptr;
    CFormatElem<Caps>* entry = nullptr;
    if (hasCurrent) {
        // An exact match gives type and entry. Failing that, a type with the same major type and
        // subtype is accepted and the entry stays null, for instance when the current format has a
        // rate or size that the pin did not list.
        std::tie(format, entry) = model.Find(current);
        if (!format)
            format = model.FindTypeOfMediaType(current);
        if (!format)
            return;
    } else {
        format = model.types.front().get();
        entry = format->entries.empty() ? nullptr : format->entries.front().get();
    }
    for (const auto& each : format->entries)
        sizeList.addItem(model.SizeName(each.get()), QVariant::fromValue(quintptr(each.get())));
    WidenList(typeList);
    WidenList(sizeList);
    int typeIndex = typeList.findText(format->name, Qt::MatchFixedString);
    if (typeIndex < 0 && typeList.count() > 0)
        typeIndex = 0;
    typeList.setCurrentIndex(typeIndex);
    QString sizeText = entry ? model.SizeName(entry) : noSize;
    // Without an exact entry the current format's own size text is tried. It can still hit an
    // entry that reads the same but differs in a field the text does not show.
    if (!entry && hasCurrent && current.majortype == MEDIATYPE_Video)
        sizeText = VideoSizeNameOfMediaType(current);
    sizeList.setCurrentIndex(sizeList.findText(sizeText, Qt::MatchFixedString));
    const CFormatElem<Caps>* selected = EntryAt<Caps>(sizeList, sizeList.currentIndex());
    // With no matching size the pin's current format stands as the choice, although the size list
    // shows no selection.
    chosen = selected ? selected->type : current;
    typeList.setEnabled(typeList.count() > 0);
    sizeList.setEnabled(sizeList.count() > 0);
}

} // namespace

template <class Caps>
CFormat<Caps>* CFormatArray<Caps>::FindOrAddType(const QString& name, bool create)
{
    for (const auto& format : types)
        if (format->name == name)
            return format.get();
    if (!create)
        return nullptr;
    // Each type is allocated on its own, so its address in the list items stays valid when this
    // vector grows. The same holds for the entries.
    types.push_back(std::make_unique<CFormat<Caps>>(CFormat<Caps>{name, {}}));
    return types.back().get();
}

template <class Caps>
CFormat<Caps>* CFormatArray<Caps>::FindTypeOfMediaType(const CMediaType& type) const
{
    for (const auto& format : types)
        for (const auto& entry : format->entries)
            if (entry->type.majortype == type.majortype && entry->type.subtype == type.subtype)
                return format.get();
    return nullptr;
}

template <class Caps>
std::pair<CFormat<Caps>*, CFormatElem<Caps>*> CFormatArray<Caps>::Find(const CMediaType& type) const
{
    for (const auto& format : types)
        for (const auto& entry : format->entries)
            if (entry->type == type)
                return {format.get(), entry.get()};
    return {nullptr, nullptr};
}

template <class Caps>
bool CFormatArray<Caps>::AddFormat(const CMediaType& type, const Caps& caps)
{
    // The search runs over all types and not just the one the name leads to, so an equal media
    // type enters the model once.
    if (Find(type).first)
        return false;
    CFormat<Caps>* format = FindOrAddType(TypeName(&type), true);
    format->entries.push_back(std::make_unique<CFormatElem<Caps>>(CFormatElem<Caps>{type, caps}));
    return true;
}

// The member functions are defined in this source file, so other files can link to them for these
// two kinds of limits alone. A third kind needs its own line here.
template class CFormatArray<VIDEO_STREAM_CONFIG_CAPS>;
template class CFormatArray<AUDIO_STREAM_CONFIG_CAPS>;

QString CVidFormatArray::TypeName(const CMediaType* type) const
{
    if (!type)
        return "Default";
    if (const BITMAPINFOHEADER* bitmap = PictureBitmapHeader(*type)) {
        // The values 0 to 5 are the numeric compression codes of a bitmap header; anything else is
        // read as a FOURCC. The bit depth is part of the name for 0 and 3, so RGB24 and RGB32
        // become separate types.
        switch (bitmap->biCompression) {
        case 0:
            return QString::asprintf("RGB%d", bitmap->biBitCount);
        case 1:
            return "RLE8";
        case 2:
            return "RLE4";
        case 3:
            return QString::asprintf("BITF%d", bitmap->biBitCount);
        case 4:
            return "JPEG";
        case 5:
            return "PNG";
        default:
            return FourCCText(bitmap->biCompression);
        }
    }
    return IsFourCCSubtype(type->subtype) ? FourCCText(type->subtype.Data1) : "Default";
}

QString CVidFormatArray::SizeName(const VideoFormatEntry* entry) const
{
    return entry ? VideoSizeText(entry->type) : "Default";
}

QString CAudFormatArray::TypeName(const CMediaType* type) const
{
    if (!type)
        return "Unknown";
    // The text differs with its source: tag 0x55 gives "0x055 " from a wave header but "0x0055"
    // from a bare subtype. Names are compared exactly, so the two land in separate types.
    if (const auto* wave = type->Format<WAVEFORMATEX>())
        return wave->wFormatTag == WAVE_FORMAT_PCM ? "PCM " : QString::asprintf("0x%03x ", wave->wFormatTag);
    return IsFourCCSubtype(type->subtype) ? QString::asprintf("0x%04x", type->subtype.Data1) : "Unknown";
}

QString CAudFormatArray::SizeName(const AudioFormatEntry* entry) const
{
    const WAVEFORMATEX* wave = entry ? entry->type.Format<WAVEFORMATEX>() : nullptr;
    if (!wave)
        return "Unknown";
    QString text =
        QString::asprintf("%6dKHz ", int(wave->nSamplesPerSec)) + QString::asprintf("%dbps ", wave->wBitsPerSample);
    text += wave->nChannels == 1   ? QString("mono ")
            : wave->nChannels == 2 ? QString("stereo ")
                                   : QString::asprintf("%d channels ", wave->nChannels);
    // Bytes per second times 8 over 1000 is the same as dividing by 125: 176400 gives 1411. The
    // mask drops the top three bits, those that a 32-bit multiplication by 8 would lose.
    return text + QString::asprintf("%3dkbps ", int((wave->nAvgBytesPerSec & 0x1FFFFFFF) / 125));
}

QString VideoSizeNameOfMediaType(const CMediaType& type)
{
    return VideoSizeText(type);
}

// Limits for a pin that lists no formats and has just a current one. Without a bitmap header all
// limits stay 0.
VIDEO_STREAM_CONFIG_CAPS MakeDefaultVideoCaps(const CMediaType& type)
{
    VIDEO_STREAM_CONFIG_CAPS caps{};
    const BITMAPINFOHEADER* bitmap = PictureBitmapHeader(type);
    if (!bitmap)
        return caps;
    const QSize size(bitmap->biWidth, Rows(bitmap->biHeight));
    caps.InputSize = size;
    caps.MinCroppingSize = size;
    caps.MaxCroppingSize = size;
    caps.CropGranularity = {1, 1};
    caps.CropAlign = {1, 1};
    caps.MinOutputSize = {64, 64};
    caps.MaxOutputSize = {768, 576};
    caps.OutputGranularity = {16, 1};
    // In units of 100 ns, these run from 100 frames per second to one frame in ten seconds.
    caps.MinFrameInterval = 100000;
    caps.MaxFrameInterval = 100000000;
    return caps;
}

AUDIO_STREAM_CONFIG_CAPS MakeDefaultAudioCaps(const CMediaType& type)
{
    AUDIO_STREAM_CONFIG_CAPS caps{};
    const auto* wave = type.Format<WAVEFORMATEX>();
    if (!wave)
        return caps;
    // Lowest and highest are the same throughout, so these limits describe the one given format
    // and leave no room for another.
    caps.MinimumChannels = caps.MaximumChannels = wave->nChannels;
    caps.ChannelsGranularity = 1;
    caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = wave->wBitsPerSample;
    caps.BitsPerSampleGranularity = 1;
    caps.MinimumSampleFrequency = caps.MaximumSampleFrequency = wave->nSamplesPerSec;
    caps.SampleFrequencyGranularity = 1;
    return caps;
}

void FillFormatLists(IAMStreamConfig* config, CVidFormatArray& model, QComboBox& typeList, QComboBox& sizeList,
                     CMediaType& chosen)
{
    FillLists<VIDEO_STREAM_CONFIG_CAPS>(
        config, model, typeList, sizeList, chosen, [](const StreamCapability& capability) { return capability.limits; },
        [&] { AddExtraSizes(model); }, MakeDefaultVideoCaps, "Default");
}

void FillFormatLists(IAMStreamConfig* config, CAudFormatArray& model, QComboBox& typeList, QComboBox& sizeList,
                     CMediaType& chosen)
{
    // A sound pin's limits are those of each of its types.
    FillLists<AUDIO_STREAM_CONFIG_CAPS>(
        config, model, typeList, sizeList, chosen,
        [](const StreamCapability& capability) { return MakeDefaultAudioCaps(capability.type); }, [] {},
        MakeDefaultAudioCaps, "Unknown");
}

bool FillSizeList(QComboBox& typeList, QComboBox& sizeList, const CVidFormatArray& model)
{
    return FillSizes(typeList, sizeList, model);
}

bool FillSizeList(QComboBox& typeList, QComboBox& sizeList, const CAudFormatArray& model)
{
    return FillSizes(typeList, sizeList, model);
}

const VideoFormatEntry* VideoEntryOf(const QComboBox& sizeList, int index)
{
    return EntryAt<VIDEO_STREAM_CONFIG_CAPS>(sizeList, index);
}

const AudioFormatEntry* AudioEntryOf(const QComboBox& sizeList, int index)
{
    return EntryAt<AUDIO_STREAM_CONFIG_CAPS>(sizeList, index);
}

std::optional<CMediaType> ChooseVideoFormat(const CMediaType& type, const VIDEO_STREAM_CONFIG_CAPS* caps,
                                            double frameRate, int width, int height)
{
    CMediaType chosen = type;
    // The length is cut to whole units: 30 frames per second gives 333333. A rate of 0 or less
    // keeps the type's own length.
    if (REFERENCE_TIME* length = FrameLengthOf(chosen); length && frameRate > 0)
        *length = REFERENCE_TIME(double(kUnitsPerSecond) / frameRate);
    BITMAPINFOHEADER* bitmap = PictureBitmapHeader(chosen);
    if (bitmap && width > 0 && height > 0) {
        // Null limits skip the range check. The limits are inclusive, so a size equal to the
        // smallest or largest passes.
        if (caps && (width < caps->MinOutputSize.width() || width > caps->MaxOutputSize.width() ||
                     height < caps->MinOutputSize.height() || height > caps->MaxOutputSize.height()))
            return std::nullopt;
        const int64_t bytes = int64_t(bitmap->biBitCount) * width * height / 8;
        // The image size field has 32 bits. A picture of 40000x30000 at 32 bits would take
        // 4800000000 bytes, so it is refused rather than stored cut short.
        if (bytes > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
        bitmap->biWidth = width;
        bitmap->biHeight = height;
        bitmap->biSizeImage = uint32_t(bytes);
    }
    return chosen;
}

Bytes StoredMediaTypeRecord(const CMediaType& type)
{
    Bytes record;
    ByteWriter out(record);
    out.Put(BytesOf(type.majortype));
    out.Put(BytesOf(type.subtype));
    out.U32LE(type.bFixedSizeSamples ? 1 : 0);
    out.U32LE(type.bTemporalCompression ? 1 : 0);
    out.U32LE(type.lSampleSize);
    out.Put(BytesOf(type.formattype));
    // The zeros here and at the end take the place of two pointers, which mean nothing in a later
    // run. Between them stands the length of the block, which is stored as a value of its own.
    out.U32LE(0);
    out.U32LE(uint32_t(type.format.size()));
    out.U32LE(0);
    return record;
}

std::optional<CMediaType> MediaTypeOfStoredRecord(ByteSpan record, std::optional<ByteSpan> format)
{
    if (record.size() != kStoredRecordBytes)
        return std::nullopt;
    ByteReader in(record);
    CMediaType type;
    type.majortype = in.Read<GUID>();
    type.subtype = in.Read<GUID>();
    type.bFixedSizeSamples = in.U32LE() != 0;
    type.bTemporalCompression = in.U32LE() != 0;
    type.lSampleSize = in.U32LE();
    type.formattype = in.Read<GUID>();
    // The record's last 12 bytes are not read: the block's length comes from the block itself.
    if (!format || format->empty())
        return type;
    type.format = ToBytes(*format);
    // A block too short for its kind would be read past its end.
    const auto needs = [&](size_t header) {
        // This test comes first because the bitmap header's size field is read from inside the
        // block next. The bitmap header is the last member of both video headers, so it starts 40
        // bytes before their end.
        if (type.format.size() < header)
            return false;
        const uint32_t bitmapSize =
            ByteReader(ByteSpan(type.format).subspan(header - sizeof(BITMAPINFOHEADER))).U32LE();
        // The bitmap header states its own length, and a stored value may claim more than the
        // block holds. For a VIDEOINFOHEADER of 88 bytes the bitmap starts at 48, so a stated
        // length of 1000 needs 1048 bytes and an 88-byte block is refused. A stated length below
        // 40 counts as 40.
        return type.format.size() >=
               header - sizeof(BITMAPINFOHEADER) + std::max<size_t>(bitmapSize, sizeof(BITMAPINFOHEADER));
    };
    // Format types other than the three tested here pass with a block of any length.
    if (type.formattype == FORMAT_VideoInfo && !needs(sizeof(VIDEOINFOHEADER)))
        return std::nullopt;
    if (type.formattype == FORMAT_VideoInfo2 && !needs(sizeof(VIDEOINFOHEADER2)))
        return std::nullopt;
    if (type.formattype == FORMAT_WaveFormatEx && type.format.size() < sizeof(WAVEFORMATEX))
        return std::nullopt;
    return type;
}

QString DeviceMediaTypeSection(const QString& displayName)
{
    return "Capture\\" + displayName;
}

std::optional<CMediaType> LoadDeviceMediaType(const Profile& profile, const QString& displayName)
{
    const QString section = DeviceMediaTypeSection(displayName);
    const std::optional<Bytes> record = profile.ReadBinary(section, QString::fromUtf16(kMediaTypeValue));
    if (!record)
        return std::nullopt;
    const std::optional<Bytes> format = profile.ReadBinary(section, QString::fromUtf16(kFormatValue));
    // A missing block is no failure; the type comes back without one.
    return MediaTypeOfStoredRecord(*record, format ? std::optional<ByteSpan>(*format) : std::nullopt);
}

void SaveDeviceMediaType(Profile& profile, const QString& displayName, const CMediaType& type)
{
    if (displayName.isEmpty())
        return;
    const QString section = DeviceMediaTypeSection(displayName);
    profile.Batch([&] {
        profile.WriteBinary(section, QString::fromUtf16(kMediaTypeValue), StoredMediaTypeRecord(type));
        // The old block must go, or the next load would join it to a record it does not belong to.
        if (type.format.empty())
            profile.DeleteValue(section, QString::fromUtf16(kFormatValue));
        else
            profile.WriteBinary(section, QString::fromUtf16(kFormatValue), type.format);
    });
}
