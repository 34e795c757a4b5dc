#pragma once

// A capture pin's formats as the capture settings show them: a list of format types (a FOURCC, an RGB depth, a wave
// format tag), each with its sizes and rates or its sound formats; and a device's chosen media type, stored between
// runs in the settings profile as the 72-byte record of its 32-bit layout and its format block.

#include "platform/graph/StreamConfig.h"

#include <memory>
#include <optional>
#include <vector>

class Profile;
class QComboBox;

/// How far a sound format may be changed.
struct AUDIO_STREAM_CONFIG_CAPS {
    GUID guid;
    uint32_t MinimumChannels = 0;
    uint32_t MaximumChannels = 0;
    uint32_t ChannelsGranularity = 0;
    uint32_t MinimumBitsPerSample = 0;
    uint32_t MaximumBitsPerSample = 0;
    uint32_t BitsPerSampleGranularity = 0;
    uint32_t MinimumSampleFrequency = 0;
    uint32_t MaximumSampleFrequency = 0;
    uint32_t SampleFrequencyGranularity = 0;
};
static_assert(sizeof(AUDIO_STREAM_CONFIG_CAPS) == 52);

template <class Caps>
struct CFormatElem {
    CMediaType type;
    Caps caps;
};

template <class Caps>
struct CFormat {
    QString name;
    std::vector<std::unique_ptr<CFormatElem<Caps>>> entries;
};

template <class Caps>
class CFormatArray {
public:
    virtual ~CFormatArray() = default;
    /// The name of the type a media type belongs to.
    virtual QString TypeName(const CMediaType* type) const = 0;
    /// The text of an entry in the size list.
    virtual QString SizeName(const CFormatElem<Caps>* entry) const = 0;

    /// The type named exactly so; with `create`, a new empty one when there is none; else null.
    CFormat<Caps>* FindOrAddType(const QString& name, bool create);
    /// The type of the first entry with the same major type and subtype.
    CFormat<Caps>* FindTypeOfMediaType(const CMediaType& type) const;
    /// False when an entry of any type has an equal media type already.
    bool AddFormat(const CMediaType& type, const Caps& caps);
    /// The first entry whose media type equals `type`.
    std::pair<CFormat<Caps>*, CFormatElem<Caps>*> Find(const CMediaType& type) const;

    std::vector<std::unique_ptr<CFormat<Caps>>> types;
};

class CVidFormatArray final : public CFormatArray<VIDEO_STREAM_CONFIG_CAPS> {
public:
    QString TypeName(const CMediaType* type) const override;
    QString SizeName(const CFormatElem<VIDEO_STREAM_CONFIG_CAPS>* entry) const override;
};

class CAudFormatArray final : public CFormatArray<AUDIO_STREAM_CONFIG_CAPS> {
public:
    QString TypeName(const CMediaType* type) const override;
    QString SizeName(const CFormatElem<AUDIO_STREAM_CONFIG_CAPS>* entry) const override;
};

using VideoFormatEntry = CFormatElem<VIDEO_STREAM_CONFIG_CAPS>;
using AudioFormatEntry = CFormatElem<AUDIO_STREAM_CONFIG_CAPS>;

/// The widths and heights that a range of sizes adds to a type with one entry, in this order.
inline constexpr std::array<QSize, 24> kExtraCaptureSizes{{
    {160, 120}, {192, 144}, {320, 240}, {384, 288}, {480, 240}, {512, 288}, {480, 360}, {512, 384},
    {640, 240}, {768, 288}, {640, 480}, {768, 576}, {704, 240}, {704, 288}, {704, 480}, {704, 576},
    {720, 240}, {720, 288}, {720, 480}, {720, 576}, {768, 240}, {768, 288}, {768, 480}, {768, 576},
}};

/// Fills the model and both lists from the pin and selects its current format; `chosen` becomes the selected
/// entry's type, or the pin's current format. Type lists hold the types, size lists the entries, as item data.
void FillFormatLists(IAMStreamConfig* config, CVidFormatArray& model, QComboBox& typeList, QComboBox& sizeList,
                     CMediaType& chosen);
void FillFormatLists(IAMStreamConfig* config, CAudFormatArray& model, QComboBox& typeList, QComboBox& sizeList,
                     CMediaType& chosen);

/// Refills the size list for the selected type, keeping the selected text; true when a size is selected.
bool FillSizeList(QComboBox& typeList, QComboBox& sizeList, const CVidFormatArray& model);
bool FillSizeList(QComboBox& typeList, QComboBox& sizeList, const CAudFormatArray& model);

/// The entry that a size list's item holds; null for none.
const VideoFormatEntry* VideoEntryOf(const QComboBox& sizeList, int index);
const AudioFormatEntry* AudioEntryOf(const QComboBox& sizeList, int index);

/// The size text of a bare video media type.
QString VideoSizeNameOfMediaType(const CMediaType& type);

VIDEO_STREAM_CONFIG_CAPS MakeDefaultVideoCaps(const CMediaType& type);
AUDIO_STREAM_CONFIG_CAPS MakeDefaultAudioCaps(const CMediaType& type);

/// The video type that a choice of entry, frame rate and size makes: a rate above 0 sets the frame length, a width and
/// height both above 0 the size. Empty for a size outside the entry's output range.
std::optional<CMediaType> ChooseVideoFormat(const CMediaType& type, const VIDEO_STREAM_CONFIG_CAPS* caps,
                                            double frameRate, int width, int height);

/// The 72-byte record of a media type in its 32-bit layout, the pointers as 0.
Bytes StoredMediaTypeRecord(const CMediaType& type);
/// The media type of a stored record and its format block. Empty when the record is not 72 bytes, or the block is
/// shorter than its format type and bitmap header need; a missing or empty block gives a type without one.
std::optional<CMediaType> MediaTypeOfStoredRecord(ByteSpan record, std::optional<ByteSpan> format);

/// The section of a device's stored type.
QString DeviceMediaTypeSection(const QString& displayName);
std::optional<CMediaType> LoadDeviceMediaType(const Profile& profile, const QString& displayName);
/// Nothing for an empty name; a type without a block deletes the block stored before.
void SaveDeviceMediaType(Profile& profile, const QString& displayName, const CMediaType& type);
