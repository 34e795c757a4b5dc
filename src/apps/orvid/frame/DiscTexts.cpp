/*
 * Turns the codes and stream attributes of a DVD into text in the interface language, or into
 * language names and two-letter codes. The functions share no state and may be called in any
 * order. A code with no text of its own gives a general text or an empty string, so a caller can
 * show or append the result directly.
 */
#include "apps/orvid/frame/DiscTexts.h"

#include "util/Languages.h"

QString DvdErrorText(int32_t code)
{
    // The table is indexed by the distance from this first code, so its order must follow the
    // codes: the first code plus 2 gives "Invalid Disc Region", while plus 7 is past the end and
    // gives the unexpected error.
    constexpr int32_t kFirst = int32_t(DvdError::CopyProtectFail);
    if (code >= kFirst && code < kFirst + int32_t(std::size(kDvdErrorTexts)))
        return Tr(kDvdErrorTexts[code - kFirst]);
    return Tr(kDvdUnexpectedErrorText);
}

QString DvdAudioFormatName(DvdAudioFormat format)
{
    switch (format) {
    case DvdAudioFormat::Ac3:
        return QStringLiteral("AC3");
    case DvdAudioFormat::Mpeg1:
    case DvdAudioFormat::Mpeg1Drc:
        return QStringLiteral("MPEG1");
    case DvdAudioFormat::Mpeg2:
    case DvdAudioFormat::Mpeg2Drc:
        return QStringLiteral("MPEG2");
    case DvdAudioFormat::Lpcm:
        return QStringLiteral("LPCM");
    case DvdAudioFormat::Dts:
        return QStringLiteral("DTS");
    case DvdAudioFormat::Sdds:
        return QStringLiteral("SDDS");
    case DvdAudioFormat::Other:
        break;
    }
    return Tr(kUnknownFormatText);
}

QString DvdAudioItemText(const QString& name, const QString& format, const DvdAudioAttributes& attributes)
{
    const QString channels = Tr(attributes.channels < 2 ? kChannelText : kChannelsText);
    // Each number fills the lowest placeholder left, so the order of the calls matters: 48000, 16
    // and 2 end as "48000Hz 16bits 2 channels", and without bits as "48000Hz 2 channels".
    if (attributes.bitsPerSample <= 0)
        return Tr(kDiscAudioItemWithoutBitsText)
            .arg(name, format)
            .arg(attributes.frequency)
            .arg(attributes.channels)
            .arg(channels);
    return Tr(kDiscAudioItemText)
        .arg(name, format)
        .arg(attributes.frequency)
        .arg(attributes.bitsPerSample)
        .arg(attributes.channels)
        .arg(channels);
}

QString DvdLanguageName(const QString& language)
{
    if (language.size() != 2)
        return {};
    return LanguageNameOfIso6392(Iso6392OfIso6391(language));
}

QString DvdLanguageOfLcid(uint32_t lcid)
{
    // The low ten bits of a locale hold its language and the rest its region, so 0x0409 and 0x0809
    // both reduce to 0x09, English.
    constexpr uint32_t kPrimaryLanguage = 0x3FF;
    if (lcid == 0)
        return {};
    for (const Language& language : LanguageTable())
        if (!language.iso6391.empty() && language.lcid != 0 &&
            (language.lcid & kPrimaryLanguage) == (lcid & kPrimaryLanguage))
            return QString::fromLatin1(language.iso6391.data(), qsizetype(language.iso6391.size()));
    return {};
}

QString DvdAudioExtensionText(DvdAudioLanguageExtension extension)
{
    switch (extension) {
    case DvdAudioLanguageExtension::Captions:
        return Tr(kCaptionsText);
    case DvdAudioLanguageExtension::VisuallyImpaired:
        return Tr(kVisuallyImpairedText);
    case DvdAudioLanguageExtension::DirectorComments1:
        return Tr(kDirectorComments1Text);
    case DvdAudioLanguageExtension::DirectorComments2:
        return Tr(kDirectorComments2Text);
    case DvdAudioLanguageExtension::NotSpecified:
        break;
    }
    return {};
}

QString DvdSubpictureExtensionText(DvdSubpictureLanguageExtension extension)
{
    // The codes have gaps, so they are searched for, not used as an index: 9 gives " (Forced)", 4
    // gives nothing.
    static const std::pair<int, const UiString*> kTexts[] = {
        {2, &kBigText},
        {3, &kChildrenText},
        {5, &kClosedCaptionsText},
        {6, &kClosedCaptionsBigText},
        {7, &kClosedCaptionsChildrenText},
        {9, &kForcedText},
        {13, &kDirectorCommentsText},
        {14, &kDirectorCommentsBigText},
        {15, &kDirectorCommentsChildrenText},
    };
    for (const auto& [code, text] : kTexts)
        if (code == extension)
            return Tr(*text);
    return {};
}
