/*
 * Turns what the user types, a time or a frame number with its rate, into a position in whole
 * milliseconds. The constructor settles the frame rate, and `Build` lays out the two fields and
 * fills them from the current position. Each Go! button, or Enter in its field, leads to one
 * handler, which parses the text with the static functions. Only on success does it set the
 * position, remember the field and close; otherwise it warns and the dialog stays open. The
 * profile carries the last field and rate to the next use.
 */
#include "apps/orvid/dialogs/GoToDlg.h"

#include "platform/ui/UiString.h"
#include "settings/Persistence.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

namespace {

constexpr UiString kGoToCaptionText{"Go To...", "转到...", "跳至..."};
constexpr UiString kGoToTimeHelpText{
    "Enter at most four numbers separated by anything but digits. One number only means ms, two numbers mean sec "
    "and ms, etc.",
    "最多输入四个数字，用数字以外的任意字符分隔。只有一个数字表示毫秒，两个数字表示秒和毫秒，依此类推。",
    "最多輸入四個數字，以數字以外的任意字元分隔。只有一個數字表示毫秒，兩個數字表示秒和毫秒，依此類推。"};
constexpr UiString kGoToTimeText{"Time", "时间", "時間"};
constexpr UiString kGoToFrameHelpText{
    "Enter two numbers to jump to a specified frame, the first is the frame number, the second is the frame-rate.",
    "输入两个数字以跳至指定的帧，第一个是帧号，第二个是帧率。",
    "輸入兩個數字以跳至指定的畫格，第一個是畫格編號，第二個是畫格速率。"};
constexpr UiString kGoToFrameText{"Frame", "帧", "畫格"};
constexpr UiString kGoText{"Go!", "转到!", "跳至!"};
constexpr UiString kTimeParseErrorText{"Error parsing entered time!", "解析输入的时间时出错！",
                                       "解析輸入的時間時發生錯誤！"};
constexpr UiString kTextParseErrorText{"Error parsing entered text!", "解析输入的文本时出错！",
                                       "解析輸入的文字時發生錯誤！"};
constexpr UiString kRateParseErrorText{"Error parsing entered frame-rate!", "解析输入的帧率时出错！",
                                       "解析輸入的畫格速率時發生錯誤！"};

// Keys in the profile. The first holds 0 when the time was used last and 1 for the frame; the
// second holds the rate as typed.
const QString kLastUsedField = QStringLiteral("gotoluf");
const QString kLastFrameRate = QStringLiteral("fps");

/// As "%f" reads: digits with at most one dot, at least one digit.
std::optional<double> ReadFloat(const QString& text)
{
    // Only the start is anchored, so text after the number is ignored: "23.976.1" gives 23.976. A
    // sign or a lone dot gives nothing.
    static const QRegularExpression number(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toDouble();
}

} // namespace

CGoToDlg::CGoToDlg(int64_t positionMs, double frameRate, QWidget* parent)
    : CGoToDlg(positionMs, frameRate, SettingsProfile(), parent)
{}

// The position is clamped before it is narrowed to int: 3,000,000,000 becomes 2,147,483,647, and
// any negative value becomes -1. The profile is kept by reference and must outlive the dialog.
CGoToDlg::CGoToDlg(int64_t positionMs, double frameRate, Profile& profile, QWidget* parent)
    : QDialog(parent),
      m_profile(profile),
      m_time(int(std::clamp<int64_t>(positionMs, -1, std::numeric_limits<int>::max()))),
      m_fps(float(frameRate)),
      m_timeEdit(new QLineEdit),
      m_frameEdit(new QLineEdit)
{
    // Without a rate from the caller, the one typed last is used. If there is none, the rate stays
    // 0 and the frame field starts empty.
    if (m_fps == 0)
        m_fps = float(ReadFloat(m_profile.ReadString(kSettingsSection, kLastFrameRate, "0")).value_or(0));
    Build(positionMs);
}

void CGoToDlg::Build(int64_t positionMs)
{
    m_texts.Set(*this, &QWidget::setWindowTitle, kGoToCaptionText);
    auto* grid = new QGridLayout(this);
    const auto help = [this](const UiString& text) {
        auto* label = new QLabel;
        m_texts.Set(*label, &QLabel::setText, text);
        label->setWordWrap(true);
        return label;
    };
    // Adds one block of two grid rows, the help text across all three columns and then label,
    // field and button, so the blocks start at rows 0 and 2. Adding the field to the grid also
    // gives it its parent.
    const auto add = [&](int row, const UiString& helpText, const UiString& name, QLineEdit* edit,
                         void (CGoToDlg::*go)()) {
        grid->addWidget(help(helpText), row, 0, 1, 3);
        auto* label = new QLabel;
        m_texts.Set(*label, &QLabel::setText, name);
        label->setBuddy(edit);
        m_texts.Set(*edit, &QWidget::setAccessibleName, name);
        auto* button = new QPushButton;
        m_texts.Set(*button, &QAbstractButton::setText, kGoText);
        // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then
        // click one of them as well.
        button->setAutoDefault(false);
        m_texts.Set([button, name] { button->setAccessibleName(Tr(name) + u' ' + Tr(kGoText)); });
        grid->addWidget(label, row + 1, 0);
        grid->addWidget(edit, row + 1, 1);
        grid->addWidget(button, row + 1, 2);
        connect(button, &QPushButton::clicked, this, go);
        // Enter runs the Go! of the field that has the focus, and no other button.
        connect(edit, &QLineEdit::returnPressed, this, go);
    };
    add(0, kGoToTimeHelpText, kGoToTimeText, m_timeEdit, &CGoToDlg::OnGoTime);
    add(2, kGoToFrameHelpText, kGoToFrameText, m_frameEdit, &CGoToDlg::OnGoFrame);
    grid->setColumnStretch(1, 1);
    setMinimumWidth(420);
    // With no position both fields stay empty.
    if (positionMs < 0)
        return;
    // For example, 5,025,678 ms is shown as 01:23:45.678, and `ParseTime` reads that back to the
    // same number.
    const int64_t t = std::min<int64_t>(positionMs, std::numeric_limits<int>::max());
    // The hours are shown whole, so that Go! on the untouched text stays where it is.
    m_timeEdit->setText(QString::asprintf("%02lld:%02lld:%02lld.%03lld", static_cast<long long>(t / 3'600'000),
                                          static_cast<long long>(t / 60'000 % 60),
                                          static_cast<long long>(t / 1000 % 60), static_cast<long long>(t % 1000)));
    // At 25 frames per second, 10,060 ms is 251.5, shown as "251, 25.000". Go! on that text leads
    // to 10,041 ms, just inside frame 251, and not back to 10,060.
    if (m_fps > 0)
        m_frameEdit->setText(QString::asprintf("%d, %.3f", int(std::trunc(double(m_fps) * double(t) / 1000)), m_fps));
    if (m_profile.ReadInt(kSettingsSection, kLastUsedField, 0) == 1) {
        m_frameEdit->setFocus();
        // Only the frame number is selected, so typing replaces it and leaves the rate.
        const qsizetype comma = m_frameEdit->text().indexOf(u',');
        m_frameEdit->setSelection(0, int(comma < 0 ? m_frameEdit->text().size() : comma));
    } else {
        m_timeEdit->setFocus();
        m_timeEdit->setCursorPosition(0);
        // Focus that comes with showing selects the whole text; the caret stays at the start instead.
        QTimer::singleShot(0, m_timeEdit, [edit = m_timeEdit] { edit->setCursorPosition(0); });
    }
}

std::optional<int> CGoToDlg::ParseTime(const QString& text)
{
    // Everything but digits separates, the dot and the minus sign too: "1.5" is 1 s and 5 ms, so
    // 1005.
    static const QRegularExpression integer(QStringLiteral("\\d+"));
    std::vector<int64_t> numbers;
    for (const QRegularExpressionMatch& match : integer.globalMatch(text)) {
        bool fits = false;
        numbers.push_back(match.captured().toInt(&fits));
        if (!fits)
            return std::nullopt;
    }
    // Numbers before the last four must be 0, and the minutes below 60; the hours, shown whole, and the seconds,
    // which may hold minutes, are not limited.
    const size_t extra = numbers.size() > 4 ? numbers.size() - 4 : 0;
    if (std::any_of(numbers.begin(), numbers.begin() + ptrdiff_t(extra), [](int64_t n) { return n != 0; }))
        return std::nullopt;
    numbers.erase(numbers.begin(), numbers.begin() + ptrdiff_t(extra));
    // Missing numbers are the larger units, so zeros go in front: "1:90:0" becomes 0, 1, 90, 0 and
    // gives 150,000 ms. Text without digits becomes four zeros, which is time 0.
    numbers.insert(numbers.begin(), 4 - numbers.size(), 0);
    const auto [hh, mm, ss, ms] = std::tuple(numbers[0], numbers[1], numbers[2], numbers[3]);
    if (mm >= 60)
        return std::nullopt;
    // Each number fits an int, but the product may not, so it is worked out in 64 bits and checked
    // before narrowing.
    const int64_t time = ((hh * 60 + mm) * 60 + ss) * 1000 + ms;
    if (time > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(time);
}

CGoToDlg::FrameText CGoToDlg::ParseFrame(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("(\\d+)[^0-9.]+([0-9.]+)"));
    FrameText result;
    const QRegularExpressionMatch match = pattern.match(text);
    bool fits = false;
    if (match.hasMatch())
        result.frame = match.captured(1).toInt(&fits);
    // Covers both text that does not match and a frame number too large for an int.
    if (!fits) {
        result.error = FrameText::Error::Text;
        return result;
    }
    const std::optional<double> rate = ReadFloat(match.captured(2));
    if (!rate) {
        result.error = FrameText::Error::FrameRate;
        return result;
    }
    // Set before the check for zero, so `OnGoFrame` stores a rate even when the frame cannot be
    // used.
    result.rateText = match.captured(2);
    // Rounded to float first; a rate too small for that becomes 0 and is refused below.
    result.rate = float(*rate);
    if (result.rate == 0)
        result.error = FrameText::Error::FrameRate;
    return result;
}

std::optional<int> CGoToDlg::FrameTime(int64_t frame, double rate)
{
    // Rounding down can land before the frame, and the added millisecond makes up for it. Frame
    // 100 at 23.976 begins at 4170.8 ms: 4170 would still be frame 99, while 4171 is in frame 100.
    const double time = std::trunc(double(frame) * 1000 / rate) + 1;
    // Written as a negation so that NaN fails too: a rate of 0 gives infinity, or NaN for frame 0,
    // and both end here.
    if (!(time <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(time);
}

void CGoToDlg::OnGoTime()
{
    const std::optional<int> time = ParseTime(m_timeEdit->text());
    if (!time) {
        QMessageBox::warning(this, windowTitle(), Tr(kTimeParseErrorText), QMessageBox::Ok);
        return;
    }
    m_time = *time;
    m_profile.WriteInt(kSettingsSection, kLastUsedField, 0);
    accept();
}

void CGoToDlg::OnGoFrame()
{
    const FrameText read = ParseFrame(m_frameEdit->text());
    if (!read.rateText.isEmpty())
        m_profile.WriteString(kSettingsSection, kLastFrameRate, read.rateText);
    std::optional<int> time;
    // The time is worked out only for text that was read. One past the range gets the text
    // message, and the next check is then skipped, so at most one warning appears.
    if (read.error == FrameText::Error::None && !(time = FrameTime(read.frame, read.rate)))
        QMessageBox::warning(this, windowTitle(), Tr(kTextParseErrorText), QMessageBox::Ok);
    if (read.error != FrameText::Error::None)
        QMessageBox::warning(this, windowTitle(),
                             Tr(read.error == FrameText::Error::Text ? kTextParseErrorText : kRateParseErrorText),
                             QMessageBox::Ok);
    if (!time)
        return;
    m_time = *time;
    m_profile.WriteInt(kSettingsSection, kLastUsedField, 1);
    accept();
}
