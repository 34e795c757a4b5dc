/*
 * Gathers subtitles, chooses and styles one, hands it to the presenter, and lets the user shift
 * its lines in time. Streams from the graph and from files join one list, m_pSubStreams;
 * SelectSubtitleStream turns the flat index m_iSubtitleSel into a provider and one of its streams,
 * and ApplySubtitleStyle makes that provider current. m_csSubLock guards the list and the current
 * stream, since loading and choosing may run on the graph's thread while the widgets belong to the
 * window's. A resync goes from a jump through shifts to SaveResyncedLine, which the position timer
 * polls.
 */
#include "apps/orvid/frame/MainFrame.h"

#include "apps/orvid/bars/PlayerResyncBar.h"
#include "apps/orvid/frame/DiscPlayback.h"
#include "apps/orvid/frame/PlaybackTexts.h"
#include "apps/orvid/frame/TextPassThruFilter.h"
#include "apps/orvid/frame/VideoOSD.h"
#include "apps/orvid/frame/VideoPlacement.h"
#include "musicbox/GraphUtilities.h"
#include "platform/graph/FilterInterfaces.h"
#include "platform/graph/MediaGuids.h"
#include "platform/graph/Topology.h"
#include "settings/Settings.h"
#include "subtitles/hdmv/RenderedHdmvSubtitle.h"
#include "subtitles/render/RenderedTextSubtitle.h"
#include "subtitles/text/SubtitleFiles.h"
#include "subtitles/vobsub/VobSubFile.h"
#include "util/OutsideFilters.h"

#include <QFileInfo>

namespace {

bool IsTextType(const GUID& major)
{
    return major == MEDIATYPE_Text || major == MEDIATYPE_Subtitle;
}

} // namespace

QStringList CMainFrame::SubtitleFilesBeside(const QString& path)
{
    // As the playlist finds them: an index among them opens its pair, from its .sub or from a .rar beside it.
    if (!QFileInfo(path).isFile())
        return {};
    return FindSubtitleFiles(path, {QStringLiteral(".")});
}

void CMainFrame::SetupSubtitles(MediaSession& session)
{
    if (session.mode == PlaybackMode::Capture)
        return;
    RemoveDanglingFilters(session.graph.Get());
    if (session.mode == PlaybackMode::File && session.subtitlePresenter && SettingsSnapshot()->AutoloadSubtitles)
        InsertTextPassThru(session);
    PreselectLanguages(session);
    // Swept again, as the steps above can leave filters unconnected: a pass-through that
    // InsertTextPassThru could not link stays in the graph, for one.
    RemoveDanglingFilters(session.graph.Get());
}

// Puts a CTextPassThruFilter into each text connection of a filter with several outputs, and lists
// it as a subtitle stream once both of its links are made.
void CMainFrame::InsertTextPassThru(MediaSession& session)
{
    IGraphBuilder2& graph = *session.graph;
    for (const ComPtr<IBaseFilter>& filter : graph.EnumFilters()) {
        std::vector<ComPtr<IPin>> outputs = PinsOf(*filter, PinDirection::Output);
        if (outputs.size() <= 1)
            continue;
        for (const ComPtr<IPin>& output : outputs) {
            // Read while the pins are still connected; after the disconnection below, the output
            // could no longer name its partner.
            const ComPtr<IPin> downstream = output->ConnectedTo();
            const std::optional<CMediaType> type = output->ConnectionMediaType();
            if (!downstream || !type || !IsTextType(type->majortype))
                continue;
            const auto passThru = MakeCom<CTextPassThruFilter>(*this);
            if (Failed(graph.AddFilter(*passThru, QString::asprintf("TextPassThru%08zx", size_t(passThru.Get())))))
                continue;
            graph.Disconnect(*downstream);
            graph.Disconnect(*output);
            if (Failed(graph.ConnectDirect(*output, passThru->Input(), nullptr)) ||
                Failed(graph.ConnectDirect(passThru->Output(), *downstream, nullptr))) {
                // Without both new links the old one is made again, and the filter is not listed.
                graph.Disconnect(*output);
                graph.ConnectDirect(*output, *downstream, nullptr);
                continue;
            }
            if (const auto stream = ComQuery<ISubStream>(passThru.Get())) {
                const CAutoLock lock(m_csSubLock);
                m_pSubStreams.push_back(stream);
            }
        }
    }
}

// Enables, on the outside splitter, the first sound and the first subtitle stream in the preferred
// languages. Other filters are left as they are.
void CMainFrame::PreselectLanguages(MediaSession& session)
{
    const auto settings = SettingsSnapshot();
    for (const ComPtr<IBaseFilter>& filter : session.graph->EnumFilters()) {
        const auto select = ComQuery<IAMStreamSelect>(filter);
        if (filter->GetClassID() != kOutsideSplitterClsid || !select)
            continue;
        // Zero in the settings stands for the user's default language. In the loop below, zero
        // means that a stream has been enabled and the search for that kind is over.
        LCID audio = settings->AudioLang != 0 ? settings->AudioLang : UserDefaultLcid();
        LCID subtitles = settings->SubtitlesLang != 0 ? settings->SubtitlesLang : UserDefaultLcid();
        // The splitter's own stream names, in no language of the interface.
        const QString sound = QStringLiteral("Sound");
        const QString subtitle = QStringLiteral("Subtitle");
        for (int i = 0; i < select->Count(); ++i) {
            const std::optional<StreamInfo> info = select->Info(i);
            if (!info)
                continue;
            // The low ten bits of an LCID are its primary language, so regions don't matter:
            // 0x0409 and 0x0809 both give 0x09, English.
            const bool sameLanguage = (info->locale & 0x3FF) == (audio & 0x3FF);
            if (audio != 0 && sameLanguage && info->name.size() > sound.size() &&
                info->name.startsWith(sound, Qt::CaseInsensitive) && Succeeded(select->Enable(i, 1)))
                audio = 0;
            const bool sameSubtitleLanguage = (info->locale & 0x3FF) == (subtitles & 0x3FF);
            // An entry such as "Subtitle off" has the same prefix; the trim leaves "off" and it is
            // passed over.
            if (subtitles != 0 && sameSubtitleLanguage && info->name.size() > subtitle.size() &&
                info->name.startsWith(subtitle, Qt::CaseInsensitive) &&
                info->name.mid(subtitle.size()).trimmed().compare("off", Qt::CaseInsensitive) != 0 &&
                Succeeded(select->Enable(i, 1)))
                subtitles = 0;
        }
    }
}

// Chooses a reader by extension and appends what it opened to m_pSubStreams, without selecting it.
// True means a provider was added. This method takes the lock only for the append, after the file
// is open.
bool CMainFrame::LoadSubtitle(const QString& path)
{
    // An index, or the .sub of one, opens the pair of picture subtitles, whatever the case of their extensions.
    const QFileInfo file(path);
    const QString suffix = file.suffix().toLower();
    // A .sub with no .idx beside it may be a text format, so it goes on to CRenderedTextSubtitle
    // below.
    if (suffix == u"idx" ||
        (suffix == u"sub" && QFileInfo::exists(VobSubPartPath(TrimVobSubExtension(path), QStringLiteral(".idx"))))) {
        const auto vobSub = MakeCom<CVobSubFile>(&m_csSubLock);
        if (!vobSub->Open(path)) {
            // An index of a version that is not read has said so in a box; a line that is not read is told on the
            // status line, which is the window's, while opening may run on the graph's thread.
            if (!vobSub->HadWrongVersion())
                QMetaObject::invokeMethod(
                    this, [this, text = vobSub->ErrorText()] { ShowStatusMessage(text, 5000); }, Qt::QueuedConnection);
            return false;
        }
        // A provider without streams would take up no index in m_iSubtitleSel and could not be
        // chosen.
        if (vobSub->GetStreamCount() == 0)
            return false;
        const auto settings = SettingsSnapshot();
        vobSub->SetAlignment(settings->SPOverridePlacement, settings->SPHorPos, settings->SPVerPos, 1, 1);
        const CAutoLock lock(m_csSubLock);
        m_pSubStreams.push_back(ComPtr<ISubStream>(vobSub.Get()));
        return true;
    }
    if (suffix == u"sup") {
        const auto pictures = MakeCom<CRenderedHdmvSubtitle>(&m_csSubLock, file.fileName());
        if (!pictures->OpenSupFile(path))
            return false;
        const CAutoLock lock(m_csSubLock);
        m_pSubStreams.push_back(ComPtr<ISubStream>(pictures.Get()));
        return true;
    }
    const auto provider = MakeCom<CRenderedTextSubtitle>(&m_csSubLock);
    if (!provider->Open(path) || provider->GetStreamCount() == 0)
        return false;
    const CAutoLock lock(m_csSubLock);
    m_pSubStreams.push_back(ComPtr<ISubStream>(provider.Get()));
    return true;
}

// Makes provider the current subtitle; null shows none. With applyDefaultStyle, the style or
// placement from the settings is forced on it and m_iSubtitleSel is left alone. Without it,
// m_iSubtitleSel is worked out again, and only text with a generated default style takes the
// settings' style.
void CMainFrame::ApplySubtitleStyle(ISubStream* provider, bool applyDefaultStyle)
{
    const auto session = Session();
    if (provider && provider->GetClassID() == CLSID_RenderedTextSubtitle) {
        auto* text = dynamic_cast<CRenderedTextSubtitle*>(provider);
        if (text && (applyDefaultStyle || text->usingGeneratedDefaultStyle)) {
            const auto settings = SettingsSnapshot();
            STSStyle style = settings->SPDefaultStyle;
            // Keeps the width between the side margins and centres it at SPHorPos percent. On a
            // 400 by 300 screen with side margins of 20, SPHorPos 40 and SPVerPos 90, mw is 360,
            // left is 160 - 180 = -20, right is 400 - 340 = 60 and bottom is 300 - 270 = 30.
            if (settings->SPOverridePlacement) {
                const int w = text->screenSize.width();
                const int h = text->screenSize.height();
                const int mw = w - style.margins.left() - style.margins.right();
                style.alignment = 2;
                style.margins.setBottom(h - MulDivRounded(h, settings->SPVerPos, 100));
                style.margins.setLeft(MulDivRounded(w, settings->SPHorPos, 100) - mw / 2);
                style.margins.setRight(w - (style.margins.left() + mw));
            }
            const CAutoLock lock(m_csSubLock);
            text->SetDefaultStyle(style);
            if (const auto current = text->GetDefaultStyle();
                current && current->relativeTo == STSStyle::kRelativeAsDefaultStyle) {
                STSStyle relative = *current;
                relative.relativeTo = settings->SPDefaultStyle.relativeTo;
                text->SetDefaultStyle(relative);
            }
            text->Deinit();
        }
    }
    if (provider && applyDefaultStyle &&
        (provider->GetClassID() == CLSID_VobSubFile || provider->GetClassID() == CLSID_VobSubStream)) {
        if (auto* vobSub = dynamic_cast<CVobSubSettings*>(provider)) {
            const auto settings = SettingsSnapshot();
            const CAutoLock lock(m_csSubLock);
            vobSub->SetAlignment(settings->SPOverridePlacement, settings->SPHorPos, settings->SPVerPos, 1, 1);
        }
    }
    // The index counts streams across the whole list: after a provider with 2 streams, stream 1 of
    // the next one has index 3. A provider that is not in the list leaves -1.
    if (!applyDefaultStyle) {
        m_iSubtitleSel = -1;
        if (provider) {
            const CAutoLock lock(m_csSubLock);
            int index = 0;
            for (const ComPtr<ISubStream>& stream : m_pSubStreams) {
                if (stream.Get() == provider) {
                    m_iSubtitleSel = index + provider->GetStream();
                    break;
                }
                index += stream->GetStreamCount();
            }
        }
    }
    {
        const CAutoLock lock(m_csSubLock);
        m_pCurrentSubStream = provider;
    }
    // A disc draws its menus with its own sub-pictures; a subtitle of the window's own shows over its titles alone.
    // The session's presenter tells them apart picture by picture; another one loses the subtitle while the window
    // knows the disc to be outside its titles.
    const bool overDiscMenu =
        g_playbackMode.load() == PlaybackMode::Dvd && !m_disc->InTitle() && !(session && session->presenter);
    if (session && session->subtitlePresenter)
        session->subtitlePresenter->SetSubPicProvider(overDiscMenu ? nullptr
                                                                   : ComQuery<ISubPicProvider>(provider).Get());
    // The resync bar lives on the window's thread; the stream may be chosen on the graph's.
    QMetaObject::invokeMethod(this, [this, stream = ComPtr<ISubStream>(provider)] {
        // Asked for again, as the media may have closed before this queued call runs. The captured
        // pointer keeps the stream alive until then.
        const auto current = Session();
        ResyncBar().ResetSubtitle(stream.Get(), current ? FrameRateOf(*current->graph) : 0);
    });
}

// Takes each provider's stream count off the index until the rest falls inside one: with counts 2
// and 3, index 3 becomes stream 1 of the second. A negative index, or one past the end, takes the
// subtitles off the presenter.
void CMainFrame::SelectSubtitleStream(bool applyDefaultStyle)
{
    const auto session = Session();
    if (!session || !session->subtitlePresenter)
        return;
    int i = m_iSubtitleSel;
    ComPtr<ISubStream> chosen;
    {
        const CAutoLock lock(m_csSubLock);
        for (const ComPtr<ISubStream>& stream : m_pSubStreams) {
            if (i < 0)
                break;
            if (i < stream->GetStreamCount()) {
                stream->SetStream(i);
                chosen = stream;
                break;
            }
            i -= stream->GetStreamCount();
        }
    }
    if (chosen) {
        // ApplySubtitleStyle may overwrite m_iSubtitleSel, even with -1 if the provider has left
        // the list meanwhile, so the choice is put back.
        const int selected = m_iSubtitleSel;
        ApplySubtitleStyle(chosen.Get(), applyDefaultStyle);
        m_iSubtitleSel = selected;
    } else {
        session->subtitlePresenter->SetSubPicProvider(nullptr);
    }
}

// A null provider means whichever is current. A change to a stream that is not the current one is
// ignored, as it can't alter the picture.
void CMainFrame::InvalidateSubtitle(ISubStream* provider, REFERENCE_TIME from)
{
    const auto session = Session();
    bool current = !provider;
    if (provider) {
        const CAutoLock lock(m_csSubLock);
        current = provider == m_pCurrentSubStream.Get();
    }
    if (session && session->subtitlePresenter && current)
        session->subtitlePresenter->Invalidate(from);
}

// The replacement takes the same place in the list, so the selected index still fits as long as
// the stream counts agree. Nothing happens if previous is no longer listed.
void CMainFrame::ReplaceSubtitleProvider(ISubStream& previous, ISubStream& replacement)
{
    {
        const CAutoLock lock(m_csSubLock);
        const auto place = std::ranges::find(m_pSubStreams, &previous, &ComPtr<ISubStream>::Get);
        if (place == m_pSubStreams.end())
            return;
        *place = &replacement;
    }
    SelectSubtitleStream(false);
}

std::vector<ComPtr<ISubStream>> CMainFrame::SubtitleStreams() const
{
    // The copy holds its own references, so the caller can walk it without the lock while the list
    // changes.
    const CAutoLock lock(m_csSubLock);
    return m_pSubStreams;
}

void CMainFrame::ClearSubtitles()
{
    const CAutoLock lock(m_csSubLock);
    m_pSubStreams.clear();
    m_pCurrentSubStream = nullptr;
    m_iSubtitleSel = -1;
}

// Builds the bar, its callbacks and its command on first use. As this creates a widget, it has to
// be called on the window's thread.
CPlayerResyncBar& CMainFrame::ResyncBar()
{
    if (!m_wndSubresyncBar) {
        m_wndSubresyncBar = new CPlayerResyncBar(
            this, m_csSubLock,
            [this](REFERENCE_TIME to) {
                if (IsLoaded())
                    SeekTo(to);
            },
            [this] { InvalidateSubtitle(nullptr, -1); });
        // Its place and whether it shows are kept with the other bars'.
        LoadControlBar(*m_wndSubresyncBar, Qt::TopDockWidgetArea);
        m_commands.Add(
            Command::ToggleSubresyncBar,
            [this] {
                m_wndSubresyncBar->setVisible(!m_wndSubresyncBar->isVisible());
                if (m_wndSubresyncBar->isVisible())
                    m_wndSubresyncBar->ApplySubtitle();
            },
            [this] { return CommandState().Checked(m_wndSubresyncBar->isVisible()); });
    }
    return *m_wndSubresyncBar;
}

// Starts a resync by remembering a line and its time. Without the pause the position would run off
// the line, and the next position tick would end the resync through SaveResyncedLine.
void CMainFrame::OnSubtitleResyncJump(bool forward)
{
    if (!IsLoaded())
        return;
    m_commands.Send(Command::Pause);
    REFERENCE_TIME time = GetPosition();
    m_resyncLine = ResyncBar().FindNearestSub(time, forward);
    m_resyncLineTime = time;
    m_resyncShift = 0;
    if (m_resyncLine != -1)
        SeekTo(time);
}

void CMainFrame::OnSubtitleResyncShift(bool later)
{
    constexpr int kShiftStepMs = 100;
    constexpr int kShiftMessageMs = 5000;
    if (!IsLoaded() || m_resyncLine < 0)
        return;
    const int delta = later ? kShiftStepMs : -kShiftStepMs;
    REFERENCE_TIME time = 0;
    if (!ResyncBar().ShiftStartTimes(m_resyncLine, delta, time))
        return;
    // Shifts add up over the presses: three later and one earlier show 200. The line's time moves
    // along, or the seek below would look to SaveResyncedLine like leaving the line.
    m_resyncShift += delta;
    m_resyncLineTime = time;
    SeekTo(time);
    ShowOsdMessage(OsdMessagePos::TopLeft, Tr(kSubtitleShiftText).arg(m_resyncShift), kShiftMessageMs);
}

// Ends a resync once the position has left the line, by playing on or by a seek. The file is saved
// only for a net change, so +100 and then -100 write nothing.
void CMainFrame::SaveResyncedLine()
{
    constexpr int kSavedMessageMs = 500;
    constexpr int kNotSavedMessageMs = 5000;
    if (m_resyncLine < 0 || GetPosition() == m_resyncLineTime)
        return;
    if (m_resyncShift != 0 && m_wndSubresyncBar) {
        if (m_wndSubresyncBar->SaveSubtitle())
            ShowOsdMessage(OsdMessagePos::TopLeft, Tr(kSubtitlesSavedText), kSavedMessageMs);
        else
            ShowOsdMessage(OsdMessagePos::TopLeft, Tr(kCannotSaveSubtitlesText), kNotSavedMessageMs);
    }
    // Forgotten after a failed save too, or each timer tick would try again and repeat the
    // message.
    m_resyncLine = -1;
    m_resyncShift = 0;
}
