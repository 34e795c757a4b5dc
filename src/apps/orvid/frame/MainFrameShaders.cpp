// The users' pixel shaders on the picture: which are active, the Shaders menu, the editor's bar, and the other
// picture controls of the presenter (colour, rotation, the tearing test).

#include "apps/orvid/OrvidApp.h"
#include "apps/orvid/bars/PlayerShaderEditorBar.h"
#include "apps/orvid/dialogs/ShaderCombineDlg.h"
#include "apps/orvid/dialogs/ShaderEditorDlg.h"
#include "apps/orvid/frame/MainFrame.h"
#include "apps/orvid/frame/ShaderList.h"
#include "apps/orvid/frame/ShaderTexts.h"
#include "apps/orvid/frame/VideoOSD.h"
#include "engine/presenters/DX9AllocatorPresenter.h"
#include "platform/stock/video/MixerControl.h"
#include "settings/Settings.h"

#include <QMenu>

#include <numbers>

namespace {

// An index in this range means the same in the menu, the state and the handler: 0 to 2 are the
// fixed items, and the shader at position n of the settings has index n + 3. The second shader, at
// position 1, is therefore index 4.
constexpr CommandRange kShaderMenuCommands{Command(4200), Command(4299)};
constexpr int kShadersOffItem = 0;
constexpr int kShadersCombineItem = 1;
constexpr int kShadersEditItem = 2;
constexpr int kFirstShaderItem = 3;
constexpr Command kTearingTest = Command(32769);
constexpr Command kTogglePixelShader = Command(32770);
constexpr int kShaderFailureMs = 3000;
constexpr int kRotationStepDegrees = 2;

double Radians(int degrees)
{
    // One rotation step of 2 degrees gives about 0.035.
    return degrees * std::numbers::pi / 180;
}

} // namespace

// Null without a session and when the session has no presenter of its own, so callers test it each
// time. The session owns the object; the plain pointer is for immediate use and must not be kept.
ISubPicAllocatorPresenter* CMainFrame::ShaderPresenter() const
{
    // On the mixer's road the pictures are drawn by the mixer, which runs no shaders of the users.
    const auto session = Session();
    return session ? session->videoPresenter.Get() : nullptr;
}

void CMainFrame::CreateShaderEditorBar()
{
    // The bar reports a shader by its label, and SetShader decides whether that touches the
    // picture.
    m_shaderEditorBar = new CPlayerShaderEditorBar([this](const QString& label) { SetShader(label); }, this);
    LoadControlBar(*m_shaderEditorBar, Qt::BottomDockWidgetArea, true);
}

void CMainFrame::RegisterShaderCommands()
{
    m_commands.Add(
        Command::ToggleShaderEditorBar, [this] { m_shaderEditorBar->setVisible(!m_shaderEditorBar->isVisible()); },
        [this] { return CommandState().Checked(m_shaderEditorBar && m_shaderEditorBar->isVisible()); });
    m_commands.Add(
        kShaderMenuCommands, [this](int index) { OnShaderMenuCommand(index); },
        [this](int index) { return ShaderMenuState(index); });
    m_commands.Add(
        kTogglePixelShader, [this] { OnTogglePixelShader(); }, [this] { return CommandState().Checked(m_shadersOff); });
    m_commands.Add(
        kTearingTest,
        [this] {
            // The flag is shared by all presenters, so it can be switched without a picture; the
            // repaint makes the change visible at once, even when the film is paused.
            DSObjects::PresenterFlags::tearingTest = !DSObjects::PresenterFlags::tearingTest;
            if (ISubPicAllocatorPresenter* presenter = ShaderPresenter())
                presenter->Paint(true);
        },
        [] { return CommandState().Checked(DSObjects::PresenterFlags::tearingTest); });
    m_commands.Add(
        CommandRange{Command::RotateAddX, Command::RotateSubtractZ},
        [this](int index) {
            // The handler gets the position within the range, and At turns it back into the
            // command, which OnRotate needs to tell axis and direction.
            OnRotate(CommandRange{Command::RotateAddX, Command::RotateSubtractZ}.At(index));
        },
        [this](int) { return CommandState(IsLoaded() && !m_fAudioOnly && ShaderPresenter()); });
}

CommandState CMainFrame::ShaderMenuState(int index) const
{
    // With no presenter to run shaders only the editor stays available, since writing one needs no
    // picture.
    if (!ShaderPresenter())
        return CommandState(index == kShadersEditItem);
    switch (index) {
    case kShadersOffItem:
        return CommandState().Chosen(m_shaderLabels.isEmpty());
    case kShadersCombineItem:
        // Exactly one active shader ticks that shader's own item instead, and none ticks the off
        // item, so the three cases never tick together.
        return CommandState().Chosen(m_shaderLabels.size() > 1);
    case kShadersEditItem:
        return CommandState();
    default: {
        const auto& shaders = CurrentSettings().Shaders;
        // The fixed items are handled above, so the index is at least 3 here and the subtraction
        // cannot wrap. The list may have shrunk since the menu was built, hence the check of the
        // bound below.
        const size_t item = size_t(index - kFirstShaderItem);
        return CommandState().Chosen(m_shaderLabels.size() == 1 && item < shaders.size() &&
                                     shaders[item].label == m_shaderLabels.front());
    }
    }
}

void CMainFrame::BuildShadersMenu(QMenu& menu)
{
    // The menu is rebuilt from the settings on each call, so shaders added or removed since then
    // are picked up.
    menu.clear();
    const auto item = [&](int index, const QString& text) {
        QAction* action = m_commands.AddMenuItem(menu, kShaderMenuCommands.At(index), text);
        action->setCheckable(true);
        return action;
    };
    item(kShadersOffItem, Tr(kShadersOffText));
    const auto& shaders = CurrentSettings().Shaders;
    // The editor is where the first shader is written, so it is offered before there is any.
    if (shaders.empty()) {
        m_commands.AddMenuItem(menu, kShaderMenuCommands.At(kShadersEditItem), Tr(kShadersEditText));
        return;
    }
    item(kShadersCombineItem, Tr(kShadersCombineText));
    m_commands.AddMenuItem(menu, kShaderMenuCommands.At(kShadersEditItem), Tr(kShadersEditText));
    m_commands.AddMenuItem(menu, kTogglePixelShader, Tr(kTogglePixelShaderText));
    menu.addSeparator();
    // Shaders that no longer fit in the command range get no item, because their commands would
    // run into numbers outside it.
    for (size_t i = 0; i < shaders.size() && kFirstShaderItem + int(i) < kShaderMenuCommands.Size(); ++i) {
        // A copy, because replace changes the string in place and the settings must keep the true
        // label. Doubling makes "Blur & Sharpen" show its ampersand instead of turning it into a
        // shortcut mark.
        QString label = shaders[i].label;
        item(kFirstShaderItem + int(i), label.replace('&', "&&"));
    }
}

void CMainFrame::OnShaderMenuCommand(int index)
{
    // Handled before the presenter is asked for, to agree with ShaderMenuState, which offers the
    // editor without a picture.
    if (index == kShadersEditItem) {
        m_shaderEditorBar->show();
        m_shaderEditorBar->raise();
        return;
    }
    if (!ShaderPresenter())
        return;
    if (index == kShadersOffItem) {
        m_shaderLabels.clear();
    } else if (index == kShadersCombineItem) {
        // The dialog works on the active list itself; ApplyShaders below then reads the result
        // from the same member.
        CShaderCombineDlg dialog(m_shaderLabels, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
    } else {
        const auto& shaders = CurrentSettings().Shaders;
        const size_t item = size_t(index - kFirstShaderItem);
        if (item >= shaders.size())
            return;
        // Picking a single shader replaces a whole combination.
        m_shaderLabels = QStringList{shaders[item].label};
    }
    ApplyShaders();
}

// Tells whether the picture must be drawn anew after the shader of this label was chosen. A list
// of none or one is replaced by the label: {"A"} with "B" becomes {"B"}, and with an empty label
// becomes empty, which also returns true so that the shaders are cleared. A combination stays as
// it is: {"A", "B"} returns true for "B", which is part of it, and false for "C".
bool ChooseActiveShader(QStringList& active, const QString& label)
{
    if (active.size() <= 1)
        active.clear();
    if (active.isEmpty() && !label.isEmpty())
        active.append(label);
    return active.isEmpty() || active.contains(label, Qt::CaseSensitive);
}

// Puts the active shaders on the presenter in the order of the list, all or none, and returns the
// label of the one that failed.
std::optional<QString> ApplyShaderList(ISubPicAllocatorPresenter& presenter, const QStringList& active,
                                       const std::vector<PixelShaderSource>& shaders)
{
    std::map<QString, const PixelShaderSource*> byLabel;
    // With two shaders of the same label the first one counts, as emplace does not overwrite. The
    // map holds pointers into the list, which must not change meanwhile.
    for (const PixelShaderSource& shader : shaders)
        byLabel.emplace(shader.label, &shader);
    // Empty strings clear what was set before, so the new list does not add to the old one.
    presenter.SetPixelShader({}, {});
    for (const QString& label : active) {
        const auto shader = byLabel.find(label);
        // A label whose shader is gone from the settings is passed over and is not reported as a
        // failure.
        if (shader == byLabel.end())
            continue;
        if (Failed(presenter.SetPixelShader(shader->second->source, shader->second->target))) {
            // If the second of three fails, the first is taken off too, so the picture never shows
            // part of a combination.
            presenter.SetPixelShader({}, {});
            return label;
        }
    }
    return std::nullopt;
}

void CMainFrame::SetShader(const QString& label)
{
    if (ShaderPresenter() && ChooseActiveShader(m_shaderLabels, label))
        ApplyShaders();
}

void CMainFrame::ApplyShaders()
{
    ISubPicAllocatorPresenter* presenter = ShaderPresenter();
    if (!presenter)
        return;
    if (const auto failed = ApplyShaderList(*presenter, m_shaderLabels, CurrentSettings().Shaders))
        ShowStatusMessage(Tr(kCouldNotLoadShaderText) + *failed, kShaderFailureMs);
}

void CMainFrame::OnTogglePixelShader()
{
    if (m_shadersOff) {
        ApplyShaders();
        m_OSD->DisplayMessage(OsdMessagePos::TopRight, Tr(kPixelShaderOnText), kOsdMessageMs);
    } else {
        // Only the presenter is cleared; m_shaderLabels keeps the choice, so switching on again
        // can apply the same shaders.
        if (ISubPicAllocatorPresenter* presenter = ShaderPresenter())
            presenter->SetPixelShader({}, {});
        m_OSD->DisplayMessage(OsdMessagePos::TopRight, Tr(kPixelShaderOffText), kOsdMessageMs);
    }
    m_shadersOff = !m_shadersOff;
}

void CMainFrame::SetVMR9ColorControls(float brightness, float contrast, float hue, float saturation)
{
    const auto session = Session();
    // The values are dropped without a message when there is no mixer control or the mixer works
    // in YUV.
    if (!session || !session->mixerControl || CurrentSettings().VMRMixerYUV)
        return;
    VMR9ProcAmpControl control;
    control.flags = kProcAmpAll;
    control.brightness = brightness;
    control.contrast = contrast;
    control.hue = hue;
    control.saturation = saturation;
    session->mixerControl->SetProcAmpControl(0, control);
}

void CMainFrame::FetchColorControlRanges(IVMRMixerControl9& mixer)
{
    COrvidApp* app = COrvidApp::Instance();
    if (!app)
        return;
    // One query for each property, as the request names a single bit. A record is written only
    // when its query succeeds, so a refused property keeps the range it had.
    for (const uint32_t property : {1u, 2u, 4u, 8u}) {
        VMR9ProcAmpControlRange range;
        range.property = property;
        ColorControlRange* record = app->GetColorControlRange(property);
        if (record && Succeeded(mixer.GetProcAmpControlRange(0, range)))
            *record = {24, property, range.minimum, range.maximum, range.defaultValue, range.step};
    }
}

// Turns the picture by one step about one axis and sends all three angles, since the presenter
// takes them together. The angles add up without wrapping: 181 steps one way from 0 show as 362.
void CMainFrame::OnRotate(Command command)
{
    ISubPicAllocatorPresenter* presenter = ShaderPresenter();
    if (!presenter)
        return;
    // Add and subtract commands alternate, so a command with the same parity as RotateAddX adds
    // and the other subtracts. This and the comparisons below depend on the commands keeping their
    // order X, Y, Z.
    const int step = int(command) % 2 == int(Command::RotateAddX) % 2 ? kRotationStepDegrees : -kRotationStepDegrees;
    int* axis = command <= Command::RotateSubtractX   ? &m_rotation[0]
                : command <= Command::RotateSubtractY ? &m_rotation[1]
                                                      : &m_rotation[2];
    *axis += step;
    presenter->SetVideoAngle(
        {float(Radians(m_rotation[0])), float(Radians(m_rotation[1])), float(Radians(m_rotation[2]))}, true);
    ShowStatusMessage(QString::asprintf("x: %d, y: %d, z: %d", m_rotation[0], m_rotation[1], m_rotation[2]),
                      kStatusNoteMs);
}
