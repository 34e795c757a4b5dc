/*
 * Fills two check-box lists from one constant table of filters and turns the check marks back into
 * bits of four settings masks. The constructor builds the empty lists, OnInitDialog adds an item
 * for each table row, and OnApply reads the items and stores the masks. An item carries the index
 * of its row, which is how a check mark or a double-click finds its bit and its decoder. Between
 * loading and applying, the check marks are the only state, and the page writes the masks only in
 * OnApply.
 */
#include "apps/orvid/dialogs/PPageInternalFilters.h"

#include "apps/orvid/dialogs/ComPropertySheet.h"
#include "apps/orvid/dialogs/PPageGeneral.h"
#include "filters/decoders/audio/MpaDecFilter.h"
#include "filters/decoders/mpeg2/Mpeg2DecFilter.h"
#include "filters/decoders/video/ORVVideoDecFilter.h"
#include "settings/Settings.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <array>

namespace {

constexpr UiString kNoteText{
    "If you would like to use the stand-alone version from these filters or a some other replacement, disable them "
    "here. Filters written bold can be double-clicked to show their property pages.",
    "如果要使用这些滤镜的独立版本或其他替代品，请在此处禁用它们。粗体显示的滤镜可以双击以显示其属性页。",
    "如果要使用這些濾鏡的獨立版本或其他替代品，請在此處停用它們。粗體顯示的濾鏡可以按兩下以顯示其內容頁。"};
constexpr UiString kSourceGroupText{"Source Filters", "源滤镜", "來源濾鏡"};
constexpr UiString kTransformGroupText{"Transform Filters", "转换滤镜", "轉換濾鏡"};
constexpr UiString kPropertiesText{"Properties", "属性", "內容"};

using Kind = InternalFilterKind;
using Pages = InternalFilterPages;

constexpr const char* kAudioDecoderTip = "1.0.0.1\nBased on liba52 (https://liba52.sourceforge.io/)";
constexpr const char* kDtsDecoderTip = "1.0.0.1\nBased on libdca (https://www.videolan.org/developers/libdca.html)";
constexpr const char* kAacDecoderTip = "1.0.0.2\nBased on FAAD2 (https://github.com/knik0/faad2)";
constexpr const char* kVideoDecoderTip = "1.0.0.2\nBased on libavcodec (https://ffmpeg.org/)";

// A row is identified by its kind and bit together: 0x10 is "D2V Project File" among the sources,
// "MPEG Audio" among the transforms and "Xvid/MPEG-4" among the software rows. The order here is
// the order on the page, where transform and software rows share the second list. Rows may be
// moved, because the items take their indexes from this table each time the page is filled.
constexpr InternalFilterRow kRows[] = {
    {"CDDA (Audio CD)", Kind::Source, 0x1, "1.0.0.2\n2K/XP only", Pages::None},
    {"DirectShow Media", Kind::Source, 0x20000, "1.0.0.5", Pages::None},
    {"DTS/AC3", Kind::Source, 0x20, "1.0.0.2", Pages::None},
    {"DVD Video Title Set", Kind::Source, 0x4, "1.0.0.0\nOpen VTS_xx_0.ifo to load VTS_xx_x.vob files in one piece",
     Pages::None},
    {"D2V Project File", Kind::Source, 0x10, "1.0.0.0", Pages::None},
    {"FLI/FLC", Kind::Source, 0x8, "1.0.0.1", Pages::None},
    {"FLV", Kind::Source, 0x100000, "1.0.0.4", Pages::None},
    {"Matroska", Kind::Source, 0x40, "1.0.3.0", Pages::None},
    {"MP4/MOV", Kind::Source, 0x80000, "1.0.0.4", Pages::None},
    {"MPEG Audio", Kind::Source, 0x10000, "1.0.0.2\nSource filter for mp3 and aac", Pages::None},
    {"MPEG PS/TS/PVA", Kind::Source, 0x4000, nullptr, Pages::None},
    {"Ogg", Kind::Source, 0x1000, "1.0.0.2", Pages::None},
    {"RealMedia", Kind::Source, 0x100,
     "1.0.1.2\nRealMedia format categories must be set to 'DirectShow' to make it load\nDoesn't support streaming",
     Pages::None},
    {"RoQ", Kind::Source, 0x800, "1.0.0.0", Pages::None},
    {"SHOUTcast", Kind::Source, 0x80, "1.0.0.1", Pages::None},
    {"AAC", Kind::Transform, 0x100, kAacDecoderTip, Pages::AudioDecoder},
    {"AC3", Kind::Transform, 0x40, kAudioDecoderTip, Pages::AudioDecoder},
    {"DTS", Kind::Transform, 0x80, kDtsDecoderTip, Pages::AudioDecoder},
    {"LPCM", Kind::Transform, 0x20, "1.0.0.1", Pages::AudioDecoder},
    {"MPEG Audio", Kind::Transform, 0x10, "1.0.0.4\nBased on libmad, liba52, libdts, libfaad", Pages::AudioDecoder},
    {"Vorbis", Kind::Transform, 0x800, nullptr, Pages::None},
    {"RealAudio", Kind::Transform, 0x8, "1.0.1.0\nRequires RealAudio decoder dlls, DNET also works with ac3filter",
     Pages::None},
    {"PS2 Audio (PCM/ADPCM)", Kind::Transform, 0x200, "1.0.0.1\nDecodes audio streams of PSS files",
     Pages::AudioDecoder},
    {"MPEG-1 Video", Kind::Transform, 0x1, "1.0.0.4\nDecodes MPEG-1 video", Pages::Mpeg2Decoder},
    {"MPEG-2 Video", Kind::Transform, 0x2, "1.0.0.4\nDecodes MPEG-2 video", Pages::Mpeg2Decoder},
    {"RealVideo", Kind::Transform, 0x4, "1.0.1.0\nRequires RealVideo decoder dlls, RV10 also works with ffdshow",
     Pages::None},
    {"Xvid/MPEG-4", Kind::Software, 0x10, kVideoDecoderTip, Pages::VideoDecoder},
    {"DivX", Kind::Software, 0x20, kVideoDecoderTip, Pages::VideoDecoder},
    {"FLV1/4", Kind::Software, 0x4, kVideoDecoderTip, Pages::VideoDecoder},
    {"VP5/6", Kind::Software, 0x8, kVideoDecoderTip, Pages::VideoDecoder},
    {"SVQ1/3", Kind::Software, 0x100, kVideoDecoderTip, Pages::VideoDecoder},
    {"H263", Kind::Software, 0x200, kVideoDecoderTip, Pages::VideoDecoder},
    {"AMV video", Kind::Software, 0x800, kVideoDecoderTip, Pages::VideoDecoder},
    {"Theora", Kind::Software, 0x400, kVideoDecoderTip, Pages::VideoDecoder},
};

// Holds an item's index in kRows. Its position in the list can't serve: the first item of the
// transform list, "AAC", is row 15 of the table.
constexpr int kRowRole = Qt::UserRole;

/// The stored mask of a kind of row, as one word.
uint32_t& MaskWord(std::array<uint32_t, 4>& masks, Kind kind)
{
    // The kind's numeric value is the index, so the enumerators must stay in the order in which
    // StoredMasks and StoreMasks list the words: 0 source, 1 transform, 2 DXVA, 3 software.
    return masks[size_t(kind)];
}

std::array<uint32_t, 4> StoredMasks(const AppSettings& s)
{
    return {s.SrcFilters.toInt(), s.TraFilters.toInt(), s.DXVAFilters, s.FFmpegFilters.toInt()};
}

void StoreMasks(AppSettings& s, const std::array<uint32_t, 4>& masks)
{
    // fromInt takes the word as it is, so bits with no enumerator survive the trip through
    // StoredMasks and back.
    s.SrcFilters = QFlags<InternalSource>::fromInt(masks[0]);
    s.TraFilters = QFlags<InternalDecoder>::fromInt(masks[1]);
    // No row has the Dxva kind, so OnApply hands this word back as it was read.
    s.DXVAFilters = masks[2];
    s.FFmpegFilters = QFlags<SoftwareVideoFormat>::fromInt(masks[3]);
}

// Creates a new filter just to get at its property pages; nothing here connects it to a playing
// graph. Pages::None gives a null pointer, which OpenPages takes as nothing to show.
ComPtr<IUnknown> MakeFilter(Pages pages)
{
    switch (pages) {
    case Pages::AudioDecoder:
        return ComPtr<IUnknown>(MakeCom<CMpaDecFilter>());
    case Pages::Mpeg2Decoder:
        return ComPtr<IUnknown>(MakeCom<CMpeg2DecFilter>());
    case Pages::VideoDecoder:
        return ComPtr<IUnknown>(MakeCom<CORVVideoDecFilter>());
    case Pages::None:
        break;
    }
    return {};
}

QListWidget* FilterList(LanguageTexts& texts, const UiString& group, QWidget* parent, QLayout* layout)
{
    auto* box = texts.With(new QGroupBox(parent), &QGroupBox::setTitle, group);
    auto* boxLayout = new QVBoxLayout(box);
    auto* list = new QListWidget(box);
    texts.Set(*list, &QWidget::setAccessibleName, group);
    boxLayout->addWidget(list);
    layout->addWidget(box);
    return list;
}

} // namespace

CPPageInternalFilters::CPPageInternalFilters()
    : CPPageBase(kPageInternalFilters, {"Internal Filters", "内部滤镜", "內部濾鏡"})
{
    auto* layout = new QVBoxLayout(this);
    auto* note = m_texts.With(new QLabel(this), &QLabel::setText, kNoteText);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* lists = new QHBoxLayout;
    m_sources = FilterList(m_texts, kSourceGroupText, this, lists);
    m_transforms = FilterList(m_texts, kTransformGroupText, this, lists);
    layout->addLayout(lists, 1);
    for (QListWidget* list : {m_sources, m_transforms}) {
        // itemChanged also fires when code sets an item's flags, check mark, data or font, so
        // whatever fills the lists has to block their signals.
        connect(list, &QListWidget::itemChanged, this, [this] { SetModified(); });
        connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { OpenPages(item); });
    }
}

void CPPageInternalFilters::OnInitDialog()
{
    std::array<uint32_t, 4> masks = StoredMasks(CurrentSettings());
    for (QListWidget* list : {m_sources, m_transforms}) {
        const QSignalBlocker block(list);
        // Emptying first lets the page be initialised again without doubling its rows.
        list->clear();
    }
    QFont bold = m_transforms->font();
    bold.setBold(true);
    for (size_t n = 0; n < std::size(kRows); ++n) {
        const InternalFilterRow& row = kRows[n];
        QListWidget* list = row.kind == Kind::Source ? m_sources : m_transforms;
        // The item is in the list as soon as it is constructed, so the setters below would
        // otherwise emit itemChanged and mark the page as modified.
        const QSignalBlocker block(list);
        auto* item = new QListWidgetItem(QString::fromUtf8(row.name), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(MaskWord(masks, row.kind) & row.bit ? Qt::Checked : Qt::Unchecked);
        item->setData(kRowRole, int(n));
        if (row.tooltip)
            item->setToolTip(QString::fromUtf8(row.tooltip));
        // Bold promises that a double-click opens something, so a new InternalFilterPages value
        // also needs its case in MakeFilter; without one the bold row would do nothing.
        if (row.pages != Pages::None)
            item->setFont(bold);
    }
}

bool CPPageInternalFilters::OnApply()
{
    AppSettings& s = CurrentSettings();
    // Starts from the stored words, not from zero, so that bits without a row, such as 0x2 of the
    // sources, are carried over.
    std::array<uint32_t, 4> masks = StoredMasks(s);
    for (QListWidget* list : {m_sources, m_transforms})
        for (int n = 0; n < list->count(); ++n) {
            const QListWidgetItem* item = list->item(n);
            const InternalFilterRow& row = kRows[size_t(item->data(kRowRole).toInt())];
            uint32_t& mask = MaskWord(masks, row.kind);
            // With a mask of 0x130, clearing 0x20 gives 0x110, and then checking 0x40 gives 0x150;
            // the other bits stay.
            mask = item->checkState() == Qt::Checked ? mask | row.bit : mask & ~row.bit;
        }
    StoreMasks(s, masks);
    return true;
}

void CPPageInternalFilters::OpenPages(QListWidgetItem* item)
{
    const InternalFilterRow& row = kRows[size_t(item->data(kRowRole).toInt())];
    const ComPtr<IUnknown> filter = MakeFilter(row.pages);
    if (!filter)
        return;
    // The sheet is declared after `filter` and so destroyed before it, which keeps the filter
    // alive for as long as its pages.
    CComPropertySheet sheet(Tr(kPropertiesText), this);
    // A filter that yields no page opens no window.
    if (sheet.AddPages(filter) > 0)
        sheet.exec();
}
