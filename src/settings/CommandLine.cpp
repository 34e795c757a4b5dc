#include "settings/CommandLine.h"

#include "platform/base/LeadingInteger.h"
#include "platform/base/Profile.h"
#include "settings/Settings.h"
#include "util/Text.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kDefaultCameraName = QStringLiteral("QuelvoORV Capture");

QString& CameraName()
{
    static QString name = kDefaultCameraName;
    return name;
}

/// The switches in the order in which they are tried. Those that take an argument come with a handler.
enum class Switch {
    Open,
    Play,
    Fullscreen,
    Minimized,
    New,
    Help,
    H,
    Question,
    Dub,
    DubDelay,
    Sub,
    Filter,
    Dvd,
    DvdPos,
    Cd,
    Add,
    RegVid,
    RegAud,
    UnregAll,
    UnregVid,
    UnregAud,
    Start,
    StartPos,
    NoFocus,
    Close,
    Standby,
    Hibernate,
    Shutdown,
    Logoff,
    InstallRx17,
    UninstallRx17,
    D3dfs,
    AdminOption,
    Init,
    Setup,
    Remove,
    RunNow,
    Device,
    Slave,
    FixedSize,
    Monitor,
};

struct SwitchRow {
    const char* name;
    Switch which;
    uint32_t flag;
    bool takesArgument;
};

// clang-format off
constexpr SwitchRow kSwitches[] = {
    {"open", Switch::Open, CL_OPEN, false},
    {"play", Switch::Play, CL_PLAY, false},
    {"fullscreen", Switch::Fullscreen, CL_FULLSCREEN, false},
    {"minimized", Switch::Minimized, CL_MINIMIZED, false},
    {"new", Switch::New, CL_NEW, false},
    {"help", Switch::Help, CL_HELP, false},
    {"h", Switch::H, CL_HELP, false},
    {"?", Switch::Question, CL_HELP, false},
    {"dub", Switch::Dub, 0, true},
    {"dubdelay", Switch::DubDelay, 0, true},
    {"sub", Switch::Sub, 0, true},
    {"filter", Switch::Filter, 0, true},
    {"dvd", Switch::Dvd, CL_DVD, false},
    {"dvdpos", Switch::DvdPos, 0, true},
    {"cd", Switch::Cd, CL_CD, false},
    {"add", Switch::Add, CL_ADD, false},
    {"regvid", Switch::RegVid, CL_REGVID, false},
    {"regaud", Switch::RegAud, CL_REGAUD, false},
    {"unregall", Switch::UnregAll, CL_UNREGALL, false},
    {"unregvid", Switch::UnregVid, CL_UNREGALL, false},
    {"unregaud", Switch::UnregAud, CL_UNREGALL, false},
    {"start", Switch::Start, CL_STARTVALID, true},
    {"startpos", Switch::StartPos, CL_STARTVALID, true},
    {"nofocus", Switch::NoFocus, CL_NOFOCUS, false},
    {"close", Switch::Close, CL_CLOSE, false},
    {"standby", Switch::Standby, CL_STANDBY, false},
    {"hibernate", Switch::Hibernate, CL_HIBERNATE, false},
    {"shutdown", Switch::Shutdown, CL_SHUTDOWN, false},
    {"logoff", Switch::Logoff, CL_LOGOFF, false},
    {"installrx17", Switch::InstallRx17, CL_INSTALLRX17, false},
    {"uninstallrx17", Switch::UninstallRx17, CL_UNINSTALLRX17, false},
    {"d3dfs", Switch::D3dfs, CL_D3DFS, false},
    {"adminoption", Switch::AdminOption, CL_ADMINOPTION, true},
    {"init", Switch::Init, CL_INIT, false},
    {"setup", Switch::Setup, CL_SETUP, false},
    {"remove", Switch::Remove, CL_REMOVE, false},
    {"runnow", Switch::RunNow, CL_RUNNOW, false},
    {"device", Switch::Device, CL_DEVICE, true},
    {"slave", Switch::Slave, CL_SLAVE, true},
    {"fixedsize", Switch::FixedSize, CL_FIXEDSIZE, true},
    {"monitor", Switch::Monitor, CL_MONITOR, true},
};
// clang-format on

/// The name of a word that begins with '/' or '-', in lower case; empty for any other word.
QString SwitchName(const QString& word)
{
    if (word.size() < 2 || (word[0] != u'/' && word[0] != u'-'))
        return {};
    return word.mid(1).toLower();
}

const SwitchRow* FindSwitch(const QString& name)
{
    for (const SwitchRow& row : kSwitches) {
        if (name == QLatin1String(row.name))
            return &row;
    }
    return nullptr;
}

/// The leading decimal digits of an argument, with an optional sign, after any white space; 0 when there are none.
int64_t LeadingArgumentInteger(const QString& text)
{
    return LeadingInteger(QStringView(text).trimmed());
}

/// The signed number after "DELAY" and one character, such as "-120" of "song DELAY -120ms.mp3".
REFERENCE_TIME DubShiftOf(const QString& name)
{
    const qsizetype delay = name.indexOf(u"DELAY");
    const qsizetype start = delay + 6;
    if (delay < 0 || start >= name.size())
        return 0;
    return LeadingArgumentInteger(name.mid(start)) * kUnitsPerMillisecond;
}

QString StoredCameraName()
{
    const auto stored = KeyStore::Current().Get<QString>(kProgramKey + "\\Settings", "VcamSelfDefineName");
    return stored ? CleanVirtualCameraName(stored->left(260)) : QString();
}

} // namespace

QString VirtualCameraName()
{
    return CameraName();
}

void SetVirtualCameraName(const QString& name)
{
    CameraName() = name;
}

QString CleanVirtualCameraName(const QString& name)
{
    QString clean = name;
    clean.replace(u' ', u'_').remove(u'"');
    if (clean.size() > kMaxVirtualCameraName || clean.contains(u'/') || clean.contains(u'\\') || clean == "." ||
        clean == ".." || clean.contains(QChar(0)))
        return {};
    return clean;
}

bool IsCommandLineSwitch(const QString& word)
{
    return FindSwitch(SwitchName(word)) != nullptr;
}

QStringList PreProcessCommandLine(const QStringList& arguments)
{
    QStringList list;
    for (const QString& argument : arguments) {
        QString word = argument;
        while (!word.isEmpty() && (word.front() == u' ' || word.front() == u'"'))
            word.remove(0, 1);
        while (!word.isEmpty() && (word.back() == u' ' || word.back() == u'"'))
            word.chop(1);
        if (!word.isEmpty() && !IsCommandLineSwitch(word) && !word.contains(u"://")) {
            const QFileInfo file(word);
            if (file.exists())
                word = file.absoluteFilePath();
        }
        list.append(word);
    }
    return list;
}

int64_t ParseTimeText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    const qsizetype dot = trimmed.indexOf(u'.');
    const QString whole = dot < 0 ? trimmed : trimmed.left(dot);
    const QString fraction = dot < 0 ? QString() : trimmed.mid(dot + 1);
    const auto isDigits = [](const QString& field) {
        return std::ranges::all_of(field, [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; });
    };

    const QStringList fields = whole.split(u':');
    if (fields.size() > 3 || !isDigits(fraction) || fraction.size() > 9)
        return 0;
    int64_t seconds = 0;
    for (const QString& field : fields) {
        if (field.isEmpty() || field.size() > 9 || !isDigits(field))
            return 0;
        seconds = seconds * 60 + field.toLongLong();
    }
    const int64_t milliseconds = fraction.isEmpty() ? 0 : (fraction + "00").left(3).toLongLong();
    return seconds * 1000 + milliseconds;
}

void AppSettings::ParseDvdPos(const QString& text)
{
    const QStringList pieces = text.split(u'#', Qt::SkipEmptyParts);
    if (pieces.size() > 0)
        DvdStartTitle = uint32_t(LeadingArgumentInteger(pieces[0]));
    if (pieces.size() < 2)
        return;
    const QString& second = pieces[1];
    if (second.indexOf(u':') > 0) {
        // Hours, minutes, seconds and the number after the dot; fields that the text lacks keep their values.
        const qsizetype dot = second.indexOf(u'.');
        const QStringList fields = (dot < 0 ? second : second.left(dot)).split(u':');
        uint8_t* const bytes[] = {&DvdStartTimecode.hours, &DvdStartTimecode.minutes, &DvdStartTimecode.seconds};
        for (qsizetype i = 0; i < std::min<qsizetype>(fields.size(), 3); ++i) {
            bool isNumber = false;
            const int value = fields[i].trimmed().toInt(&isNumber);
            if (!isNumber)
                return;
            *bytes[i] = uint8_t(value);
        }
        if (dot >= 0 && fields.size() == 3)
            DvdStartTimecode.frames = uint8_t(LeadingArgumentInteger(second.mid(dot + 1)));
    } else {
        DvdStartChapter = uint32_t(LeadingArgumentInteger(second));
    }
}

namespace {

/// Clears every field that the command line fills; the full-screen flag starts from the stored choice.
void ResetCommandLineFields(AppSettings& settings)
{
    settings.CmdLineFlags = settings.LaunchFullScreen ? uint32_t(CL_FULLSCREEN) : 0;
    settings.CmdLineFiles.clear();
    settings.CmdLineDubs.clear();
    settings.CmdLineSubtitles.clear();
    settings.CmdLineFilters.clear();
    settings.DubShift = 0;
    settings.StartPosition = 0;
    settings.DvdStartTitle = 0;
    settings.DvdStartChapter = 0;
    settings.DvdStartTimecode = {};
    settings.FixedWindowSize = {0, 0};
    settings.StartMonitor = 0;
    settings.AdminOptionPage = 0;
    settings.MasterWindow.clear();
}

/// A word that is no switch: a file to open, or, when it begins with '-', a call for help.
void AddPlainWord(AppSettings& settings, const QString& word)
{
    // A Linux path begins with '/', so only an unknown word that begins with '-' asks for help.
    if (word.size() >= 2 && word[0] == u'-')
        settings.CmdLineFlags |= CL_HELP;
    else
        settings.CmdLineFiles.append(word);
}

/// Reads "w,h" into the fixed window size; the flag stays only when both are positive.
void ApplyFixedSize(AppSettings& settings, const QString& argument)
{
    settings.CmdLineFlags &= ~CL_FIXEDSIZE;
    const QStringList pieces = SplitStringW(argument, u',', 2);
    if (pieces.size() == 2) {
        settings.FixedWindowSize =
            QSize(int(LeadingArgumentInteger(pieces[0])), int(LeadingArgumentInteger(pieces[1])));
        if (settings.FixedWindowSize.width() > 0 && settings.FixedWindowSize.height() > 0)
            settings.CmdLineFlags |= CL_FIXEDSIZE;
    }
}

/// Stores a switch's argument in its field. True when it named the virtual camera.
bool ApplySwitchArgument(AppSettings& settings, Switch which, const QString& argument)
{
    switch (which) {
    case Switch::Dub:
        settings.CmdLineDubs.append(argument);
        break;
    case Switch::DubDelay:
        settings.DubShift = DubShiftOf(argument);
        settings.CmdLineDubs.append(argument);
        break;
    case Switch::Sub:
        settings.CmdLineSubtitles.append(argument);
        break;
    case Switch::Filter:
        settings.CmdLineFilters.append(argument);
        break;
    case Switch::DvdPos:
        settings.ParseDvdPos(argument);
        break;
    case Switch::Start:
        settings.StartPosition = LeadingArgumentInteger(argument) * kUnitsPerMillisecond;
        break;
    case Switch::StartPos:
        settings.StartPosition = ParseTimeText(argument) * kUnitsPerMillisecond;
        break;
    case Switch::AdminOption:
        settings.AdminOptionPage = int(LeadingArgumentInteger(argument));
        break;
    case Switch::Slave:
        settings.MasterWindow = argument;
        break;
    case Switch::Device:
        if (const QString camera = CleanVirtualCameraName(argument); !camera.isEmpty()) {
            SetVirtualCameraName(camera);
            return true;
        }
        break;
    case Switch::FixedSize:
        ApplyFixedSize(settings, argument);
        break;
    case Switch::Monitor:
        settings.StartMonitor = int(LeadingArgumentInteger(argument));
        break;
    default:
        break;
    }
    return false;
}

} // namespace

void AppSettings::ParseCommandLine(const QStringList& words)
{
    ResetCommandLineFields(*this);
    bool cameraNamed = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word.isEmpty())
            continue;
        const QString name = SwitchName(word);
        const SwitchRow* row = FindSwitch(name);
        if (!row) {
            AddPlainWord(*this, word);
            continue;
        }
        if (row->takesArgument && i + 1 == words.size()) {
            CmdLineFlags |= CL_HELP;
            continue;
        }
        const QString argument = row->takesArgument ? words[++i] : QString();
        CmdLineFlags |= row->flag;
        if (ApplySwitchArgument(*this, row->which, argument))
            cameraNamed = true;
    }
    if (!cameraNamed) {
        if (const QString stored = StoredCameraName(); !stored.isEmpty())
            SetVirtualCameraName(stored);
    }
}
