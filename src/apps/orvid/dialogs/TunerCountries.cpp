// What a tuner takes as its device opens: the television standard of a country, by its international dialling code,
// and the channel that the device had.

#include "apps/orvid/dialogs/TunerCountries.h"

#include "platform/base/Profile.h"
#include "platform/stock/capture/VideoCapture.h"

namespace {

// clang-format off
constexpr std::array<TunerCountry, 208> kCountries{{
    {1, 0x1, u"USA"},
    {2, 0x1, u"Canada"},
    {7, 0x2000, u"Russia"},
    {20, 0x1000, u"Egypt"},
    {27, 0x100, u"South Africa"},
    {30, 0x1000, u"Greece"},
    {31, 0x10, u"Netherlands"},
    {32, 0x10, u"Belgium"},
    {33, 0x40000, u"France"},
    {34, 0x10, u"Spain"},
    {36, 0x2000, u"Hungary"},
    {39, 0x10, u"Italy"},
    {39, 0x10, u"Vatican City"},
    {40, 0x20, u"Romania"},
    {41, 0x10, u"Switzerland"},
    {41, 0x10, u"Liechtenstein"},
    {43, 0x10, u"Austria"},
    {44, 0x100, u"United Kingdom"},
    {45, 0x10, u"Denmark"},
    {46, 0x10, u"Sweden"},
    {47, 0x10, u"Norway"},
    {48, 0x10, u"Poland"},
    {49, 0x10, u"Germany"},
    {51, 0x1, u"Peru"},
    {52, 0x1, u"Mexico"},
    {53, 0x1, u"Cuba"},
    {53, 0x1, u"Guantanamo Bay"},
    {54, 0x400, u"Argentina"},
    {55, 0x200, u"Brazil"},
    {56, 0x1, u"Chile"},
    {57, 0x1, u"Colombia"},
    {58, 0x1, u"Bolivarian Republic of Venezuela"},
    {60, 0x10, u"Malaysia"},
    {61, 0x10, u"Australia"},
    {62, 0x10, u"Indonesia"},
    {63, 0x1, u"Philippines"},
    {64, 0x10, u"New Zealand"},
    {65, 0x10, u"Singapore"},
    {66, 0x10, u"Thailand"},
    {81, 0x2, u"Japan"},
    {82, 0x1, u"Korea (South)"},
    {84, 0x1, u"Vietnam"},
    {86, 0x20, u"China"},
    {90, 0x10, u"Turkey"},
    {91, 0x10, u"India"},
    {92, 0x10, u"Pakistan"},
    {93, 0x10, u"Afghanistan"},
    {94, 0x10, u"Sri Lanka"},
    {95, 0x1, u"Myanmar"},
    {98, 0x1000, u"Iran"},
    {212, 0x1000, u"Morocco"},
    {213, 0x10, u"Algeria"},
    {216, 0x1000, u"Tunisia"},
    {218, 0x1000, u"Libya"},
    {220, 0x10000, u"Gambia"},
    {221, 0x10000, u"Senegal Republic"},
    {222, 0x1000, u"Mauritania"},
    {223, 0x10000, u"Mali"},
    {224, 0x10000, u"Guinea"},
    {225, 0x10000, u"Cote D'Ivoire"},
    {226, 0x10000, u"Burkina Faso"},
    {227, 0x10000, u"Niger"},
    {228, 0x10000, u"Togo"},
    {229, 0x10000, u"Benin"},
    {230, 0x1000, u"Mauritius"},
    {231, 0x10, u"Liberia"},
    {232, 0x10, u"Sierra Leone"},
    {233, 0x10, u"Ghana"},
    {234, 0x10, u"Nigeria"},
    {235, 0x10, u"Chad"},
    {236, 0x10, u"Central African Republic"},
    {237, 0x10, u"Cameroon"},
    {238, 0x1, u"Cape Verde Islands"},
    {239, 0x10, u"Sao Tome and Principe"},
    {240, 0x1000, u"Equatorial Guinea"},
    {241, 0x10000, u"Gabon"},
    {242, 0x2000, u"Congo"},
    {243, 0x10000, u"Congo(DRC)"},
    {244, 0x100, u"Angola"},
    {245, 0x1, u"Guinea-Bissau"},
    {246, 0x1, u"Diego Garcia"},
    {247, 0x1, u"Ascension Island"},
    {248, 0x10, u"Seychelle Islands"},
    {249, 0x10, u"Sudan"},
    {250, 0x10, u"Rwanda"},
    {251, 0x10, u"Ethiopia"},
    {252, 0x10, u"Somalia"},
    {253, 0x10000, u"Djibouti"},
    {254, 0x10, u"Kenya"},
    {255, 0x10, u"Tanzania"},
    {256, 0x10, u"Uganda"},
    {257, 0x10000, u"Burundi"},
    {258, 0x10, u"Mozambique"},
    {260, 0x10, u"Zambia"},
    {261, 0x10000, u"Madagascar"},
    {262, 0x10000, u"Reunion Island"},
    {263, 0x10, u"Zimbabwe"},
    {264, 0x100, u"Namibia"},
    {265, 0x1, u"Malawi"},
    {266, 0x100, u"Lesotho"},
    {267, 0x10000, u"Botswana"},
    {268, 0x10, u"Swaziland"},
    {269, 0x10000, u"Mayotte Island"},
    {290, 0x1, u"St. Helena"},
    {291, 0x1, u"Eritrea"},
    {297, 0x1, u"Aruba"},
    {298, 0x10, u"Faroe Islands"},
    {299, 0x1, u"Greenland"},
    {350, 0x10, u"Gibraltar"},
    {351, 0x10, u"Portugal"},
    {352, 0x10, u"Luxembourg"},
    {353, 0x100, u"Ireland"},
    {354, 0x10, u"Iceland"},
    {355, 0x10, u"Albania"},
    {356, 0x10, u"Malta"},
    {357, 0x10, u"Cyprus"},
    {358, 0x10, u"Finland"},
    {359, 0x2000, u"Bulgaria"},
    {370, 0x10, u"Lithuania"},
    {371, 0x2000, u"Latvia"},
    {372, 0x10, u"Estonia"},
    {373, 0x2000, u"Moldova"},
    {374, 0x2000, u"Armenia"},
    {375, 0x2000, u"Belarus"},
    {376, 0x1, u"Andorra"},
    {377, 0x4000, u"Monaco"},
    {378, 0x10, u"San Marino"},
    {380, 0x2000, u"Ukraine"},
    {381, 0x10, u"Serbia and Montenegro"},
    {385, 0x10, u"Croatia"},
    {386, 0x10, u"Slovenia"},
    {387, 0x10, u"Bosnia and Herzegovina"},
    {389, 0x10, u"F.Y.R.O.M. (Former Yugoslav Republic of Macedonia)"},
    {420, 0x20, u"Czech Republic"},
    {421, 0x10, u"Slovak Republic"},
    {500, 0x100, u"Falkland Islands (Islas Malvinas)"},
    {501, 0x1, u"Belize"},
    {502, 0x1, u"Guatemala"},
    {503, 0x1, u"El Salvador"},
    {504, 0x1, u"Honduras"},
    {505, 0x1, u"Nicaragua"},
    {506, 0x1, u"Costa Rica"},
    {507, 0x1, u"Panama"},
    {508, 0x10000, u"St. Pierre and Miquelon"},
    {509, 0x1, u"Haiti"},
    {590, 0x10000, u"Guadeloupe"},
    {591, 0x400, u"Bolivia"},
    {592, 0x10000, u"Guyana"},
    {593, 0x1, u"Ecuador"},
    {594, 0x10000, u"French Guiana"},
    {595, 0x400, u"Paraguay"},
    {596, 0x10000, u"Martinique"},
    {597, 0x1, u"Suriname"},
    {598, 0x400, u"Uruguay"},
    {599, 0x1, u"Netherlands Antilles"},
    {670, 0x1, u"Saipan Island"},
    {671, 0x1, u"Guam"},
    {672, 0x1, u"Christmas Island"},
    {672, 0x1, u"Australian Antarctic Territory"},
    {673, 0x10, u"Brunei"},
    {674, 0x1, u"Nauru"},
    {675, 0x10, u"Papua New Guinea"},
    {676, 0x1, u"Tonga"},
    {677, 0x1, u"Solomon Islands"},
    {678, 0x1, u"Vanuatu"},
    {679, 0x1, u"Fiji Islands"},
    {680, 0x1, u"Palau"},
    {681, 0x10000, u"Wallis and Futuna Islands"},
    {682, 0x10, u"Cook Islands"},
    {683, 0x1, u"Niue"},
    {684, 0x1, u"Territory of American Samoa"},
    {685, 0x10, u"Samoa"},
    {686, 0x10, u"Kiribati Republic"},
    {687, 0x10000, u"New Caledonia"},
    {688, 0x1, u"Tuvalu"},
    {689, 0x10000, u"French Polynesia"},
    {690, 0x1, u"Tokelau"},
    {691, 0x1, u"Micronesia"},
    {692, 0x1, u"Marshall Islands"},
    {850, 0x2000, u"Korea (North)"},
    {852, 0x100, u"Hong Kong SAR"},
    {853, 0x100, u"Macao SAR"},
    {855, 0x10, u"Cambodia"},
    {856, 0x10, u"Laos"},
    {871, 0x1, u"INMARSAT (Atlantic-East)"},
    {872, 0x1, u"INMARSAT (Pacific)"},
    {873, 0x1, u"INMARSAT (Indian)"},
    {874, 0x1, u"INMARSAT (Atlantic-West)"},
    {880, 0x10, u"Bangladesh"},
    {886, 0x1, u"Taiwan"},
    {960, 0x10, u"Maldives"},
    {961, 0x1000, u"Lebanon"},
    {962, 0x10, u"Jordan"},
    {963, 0x1000, u"Syria"},
    {964, 0x1000, u"Iraq"},
    {965, 0x10, u"Kuwait"},
    {966, 0x1000, u"Saudi Arabia"},
    {967, 0x10, u"Yemen"},
    {968, 0x10, u"Oman"},
    {971, 0x10, u"United Arab Emirates"},
    {972, 0x10, u"Israel"},
    {973, 0x10, u"Bahrain"},
    {974, 0x10, u"Qatar"},
    {975, 0x1, u"Bhutan"},
    {976, 0x2000, u"Mongolia"},
    {977, 0x10, u"Nepal"},
    {994, 0x2000, u"Azerbaijan"},
    {995, 0x2000, u"Georgia"},
}};
// clang-format on

} // namespace

// The span looks straight into the constant array, which lives as long as the program, so a caller
// may keep it. Codes are not unique in it: 39 stands for Italy and for Vatican City, and 41, 53
// and 672 also have two rows. A list that must tell such rows apart has to remember the row's
// index, not its code.
std::span<const TunerCountry> TunerCountryTable()
{
    return kCountries;
}

// Takes exactly one bit. A mask of several, such as 0x11 for NTSC M together with PAL B, matches
// no case and yields the empty string, so a caller with a mask has to ask bit by bit.
QString AnalogStandardName(uint32_t standard)
{
    // The cases go beyond what the country table uses: 0x4, 0x40, 0x800 and 0x100000, for
    // instance, occur in no row. They matter to callers that name a standard from elsewhere. The
    // bit 0x8, between NTSC 433 and PAL B, has no name here and falls to the default.
    switch (standard) {
    case 0x1:
        return "NTSC M";
    case 0x2:
        return "NTSC M J";
    case 0x4:
        return "NTSC 433";
    case 0x10:
        return "PAL B";
    case 0x20:
        return "PAL D";
    case 0x40:
        return "PAL G";
    case 0x80:
        return "PAL H";
    case 0x100:
        return "PAL I";
    case 0x200:
        return "PAL M";
    case 0x400:
        return "PAL N";
    case 0x800:
        return "PAL 60";
    case 0x1000:
        return "SECAM B";
    case 0x2000:
        return "SECAM D";
    case 0x4000:
        return "SECAM G";
    case 0x8000:
        return "SECAM H";
    case 0x10000:
        return "SECAM K";
    case 0x20000:
        return "SECAM K1";
    case 0x40000:
        return "SECAM L";
    case 0x80000:
        return "SECAM L1";
    case 0x100000:
        return "PAL N COMBO";
    default:
        return {};
    }
}

// Checks everything before it changes anything: both interfaces, a tuner input, then the country's
// row. A device that fails one of these keeps the standard it had. For code 44 the row found is
// the United Kingdom's, and the tuner is given 0x100, which AnalogStandardName() calls PAL I.
bool ApplyTunerCountry(IUnknown& device, int countryCode)
{
    const auto crossbar = ComQuery<IAMCrossbar>(ComPtr<IUnknown>(&device));
    const auto tuner = ComQuery<IAMTVTuner>(ComPtr<IUnknown>(&device));
    // Both interfaces have to come from this same object: the crossbar tells which inputs exist,
    // the tuner takes the standard.
    if (!crossbar || !tuner)
        return false;
    // Having the interfaces is not enough, since a crossbar may list other kinds of input and no
    // tuner among them. An empty list counts as no tuner too, because none_of is true for an empty
    // range.
    const std::vector<CrossbarInput> inputs = crossbar->Inputs();
    if (std::ranges::none_of(inputs,
                             [](const CrossbarInput& input) { return input.type == PhysicalConnector::VideoTuner; }))
        return false;
    // Compares the code field of the rows from the top and stops at the first match, so 39 ends at
    // Italy and the Vatican City row is not reached. That is harmless because the rows that share
    // a code also share a standard. A new row that repeats a code with a different standard would
    // have no effect here.
    const auto country = std::ranges::find(kCountries, countryCode, &TunerCountry::code);
    // The order of the two operands matters: the iterator may be read only once it is known not to
    // be the end. The result also carries the tuner's own answer, so false can mean that the tuner
    // did not take the standard.
    return country != kCountries.end() && tuner->SetVideoStandard(country->standard);
}

// Picks by precedence: the request, then the stored channel, then none. With 12 stored for the
// device, a request of 5 gives 5 and a request of -1 gives 12; with nothing stored, -1 gives -1.
int ChannelToTune(const Profile& profile, const QString& videoName, int requested)
{
    constexpr int kNoChannel = -1;
    // Zero is a channel like others here; any negative request means that the caller names none.
    if (requested >= 0)
        return requested;
    // Without a name the section would be "Capture\" alone, which belongs to no device, so the
    // profile is not read at all.
    if (videoName.isEmpty())
        return kNoChannel;
    // The default covers a missing entry, and the maximum folds any stored negative number into
    // -1: a stored -7 also gives -1. Callers therefore have a single value to test for "do not
    // tune". The section depends on the exact display name, so a device that reports another name
    // starts without a channel.
    return std::max(kNoChannel, profile.ReadInt("Capture\\" + videoName, "Channel", kNoChannel));
}
