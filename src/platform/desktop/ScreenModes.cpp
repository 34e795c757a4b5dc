#include "platform/desktop/ScreenModes.h"

#include "platform/desktop/X11Display.h"
#include "platform/desktop/XcbReply.h"

#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace {

/// Modes come from version 1.2 on; the current resources without a probe of the monitors from 1.3.
constexpr uint32_t kRandrMajor = 1;
constexpr uint32_t kRandrMinor = 3;

/// One monitor as the server describes it, with the resources it was read from.
struct Output {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    uint8_t depth = 0;
    XcbPtr<xcb_randr_get_screen_resources_current_reply_t> resources;
    XcbPtr<xcb_randr_get_output_info_reply_t> info;
};

QString OutputName(xcb_randr_get_output_info_reply_t& info)
{
    const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(&info));
    return QString::fromUtf8(name, xcb_randr_get_output_info_name_length(&info));
}

std::span<const xcb_randr_mode_info_t> ResourceModes(xcb_randr_get_screen_resources_current_reply_t& resources)
{
    return {xcb_randr_get_screen_resources_current_modes(&resources),
            size_t(xcb_randr_get_screen_resources_current_modes_length(&resources))};
}

std::optional<Output> FindOutput(const QString& name)
{
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return std::nullopt;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!extension || !extension->present)
        return std::nullopt;
    XcbPtr<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, kRandrMajor, kRandrMinor), nullptr));
    if (!version || (version->major_version == kRandrMajor && version->minor_version < kRandrMinor))
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen)
        return std::nullopt;
    Output output{connection, screen->root, screen->root_depth, nullptr, nullptr};
    output.resources.reset(xcb_randr_get_screen_resources_current_reply(
        connection, xcb_randr_get_screen_resources_current(connection, output.root), nullptr));
    if (!output.resources)
        return std::nullopt;
    xcb_randr_output_t primary = 0;
    if (name.isEmpty()) {
        XcbPtr<xcb_randr_get_output_primary_reply_t> reply(xcb_randr_get_output_primary_reply(
            connection, xcb_randr_get_output_primary(connection, output.root), nullptr));
        primary = reply ? reply->output : 0;
    }
    const std::span<const xcb_randr_output_t> outputs{
        xcb_randr_get_screen_resources_current_outputs(output.resources.get()),
        size_t(xcb_randr_get_screen_resources_current_outputs_length(output.resources.get()))};
    for (const xcb_randr_output_t id : outputs) {
        XcbPtr<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            connection, xcb_randr_get_output_info(connection, id, output.resources->config_timestamp), nullptr));
        if (!info || info->crtc == 0)
            continue;
        // Without a primary monitor, the first that shows a picture stands for it.
        const bool wanted = name.isEmpty() ? (primary == 0 || primary == id) : OutputName(*info) == name;
        if (wanted) {
            output.info = std::move(info);
            return output;
        }
    }
    return std::nullopt;
}

ScreenMode ModeOf(const xcb_randr_mode_info_t& mode, uint8_t depth)
{
    const double dots = double(mode.htotal) * double(mode.vtotal);
    double rate = dots > 0 ? double(mode.dot_clock) / dots : 0;
    if (mode.mode_flags & XCB_RANDR_MODE_FLAG_DOUBLE_SCAN)
        rate /= 2;
    if (mode.mode_flags & XCB_RANDR_MODE_FLAG_INTERLACE)
        rate *= 2;
    return {mode.width, mode.height, depth, int(std::lround(rate))};
}

const xcb_randr_mode_info_t* ModeInfo(Output& output, xcb_randr_mode_t id)
{
    for (const xcb_randr_mode_info_t& mode : ResourceModes(*output.resources))
        if (mode.id == id)
            return &mode;
    return nullptr;
}

std::span<const xcb_randr_mode_t> OutputModes(Output& output)
{
    return {xcb_randr_get_output_info_modes(output.info.get()),
            size_t(xcb_randr_get_output_info_modes_length(output.info.get()))};
}

XcbPtr<xcb_randr_get_crtc_info_reply_t> CrtcOf(Output& output)
{
    return XcbPtr<xcb_randr_get_crtc_info_reply_t>(xcb_randr_get_crtc_info_reply(
        output.connection,
        xcb_randr_get_crtc_info(output.connection, output.info->crtc, output.resources->config_timestamp), nullptr));
}

/// Sets the size of the screen that all monitors share, keeping its pixels' physical size.
void ResizeScreen(Output& output, int width, int height)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(output.connection)).data;
    if (!screen || (screen->width_in_pixels == width && screen->height_in_pixels == height))
        return;
    const auto millimetres = [](int pixels, int screenPixels, int screenMillimetres) {
        return uint32_t(std::max(1L, std::lround(double(pixels) * screenMillimetres / std::max(1, screenPixels))));
    };
    const xcb_void_cookie_t cookie =
        xcb_randr_set_screen_size_checked(output.connection, output.root, uint16_t(width), uint16_t(height),
                                          millimetres(width, screen->width_in_pixels, screen->width_in_millimeters),
                                          millimetres(height, screen->height_in_pixels, screen->height_in_millimeters));
    free(xcb_request_check(output.connection, cookie));
}

/// Whether the monitor is the only one that shows a picture, so that the screen may take its size.
bool IsOnlyMonitor(Output& output)
{
    const std::span<const xcb_randr_crtc_t> crtcs{
        xcb_randr_get_screen_resources_current_crtcs(output.resources.get()),
        size_t(xcb_randr_get_screen_resources_current_crtcs_length(output.resources.get()))};
    int active = 0;
    for (const xcb_randr_crtc_t crtc : crtcs) {
        XcbPtr<xcb_randr_get_crtc_info_reply_t> info(xcb_randr_get_crtc_info_reply(
            output.connection, xcb_randr_get_crtc_info(output.connection, crtc, output.resources->config_timestamp),
            nullptr));
        if (info && info->mode != 0)
            ++active;
    }
    return active == 1;
}

} // namespace

std::vector<ScreenMode> ListScreenModes(const QString& name)
{
    std::optional<Output> output = FindOutput(name);
    if (!output)
        return {};
    std::vector<ScreenMode> modes;
    for (const xcb_randr_mode_t id : OutputModes(*output)) {
        const xcb_randr_mode_info_t* info = ModeInfo(*output, id);
        if (!info)
            continue;
        const ScreenMode mode = ModeOf(*info, output->depth);
        if (std::ranges::find(modes, mode) == modes.end())
            modes.push_back(mode);
    }
    return modes;
}

std::optional<ScreenMode> CurrentScreenMode(const QString& name)
{
    std::optional<Output> output = FindOutput(name);
    if (!output)
        return std::nullopt;
    const auto crtc = CrtcOf(*output);
    const xcb_randr_mode_info_t* info = crtc ? ModeInfo(*output, crtc->mode) : nullptr;
    if (!info)
        return std::nullopt;
    return ModeOf(*info, output->depth);
}

bool SetScreenMode(const QString& name, const ScreenMode& wanted)
{
    std::optional<Output> output = FindOutput(name);
    if (!output || wanted.bitsPerPixel != output->depth)
        return false;
    const auto crtc = CrtcOf(*output);
    if (!crtc)
        return false;
    xcb_randr_mode_t chosen = 0;
    for (const xcb_randr_mode_t id : OutputModes(*output)) {
        const xcb_randr_mode_info_t* info = ModeInfo(*output, id);
        if (info && ModeOf(*info, output->depth) == wanted) {
            chosen = id;
            break;
        }
    }
    if (chosen == 0)
        return false;
    if (chosen == crtc->mode)
        return true;
    const bool alone = IsOnlyMonitor(*output);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(output->connection)).data;
    // The screen must hold the monitor's new picture before the monitor shows it.
    const int needWidth = std::max<int>(screen->width_in_pixels, crtc->x + wanted.width);
    const int needHeight = std::max<int>(screen->height_in_pixels, crtc->y + wanted.height);
    ResizeScreen(*output, needWidth, needHeight);
    const std::span<const xcb_randr_output_t> shown{xcb_randr_get_crtc_info_outputs(crtc.get()),
                                                    size_t(xcb_randr_get_crtc_info_outputs_length(crtc.get()))};
    XcbPtr<xcb_randr_set_crtc_config_reply_t> reply(xcb_randr_set_crtc_config_reply(
        output->connection,
        xcb_randr_set_crtc_config(output->connection, output->info->crtc, XCB_CURRENT_TIME,
                                  output->resources->config_timestamp, crtc->x, crtc->y, chosen, crtc->rotation,
                                  uint32_t(shown.size()), shown.data()),
        nullptr));
    const bool done = reply && reply->status == XCB_RANDR_SET_CONFIG_SUCCESS;
    // A lone monitor gives the screen its size, so that no part of the screen lies beyond what it shows.
    if (done && alone)
        ResizeScreen(*output, crtc->x + wanted.width, crtc->y + wanted.height);
    xcb_flush(output->connection);
    return done;
}

std::optional<ScreenMode> ModeForFrameRate(const std::vector<ScreenMode>& modes, const ScreenMode& shown,
                                           double framesPerSecond)
{
    if (!(framesPerSecond >= 1))
        return std::nullopt;
    std::optional<ScreenMode> best;
    for (const ScreenMode& mode : modes) {
        if (mode.width != shown.width || mode.height != shown.height || mode.bitsPerPixel != shown.bitsPerPixel ||
            mode.refreshRate <= 0)
            continue;
        const double multiple = std::round(mode.refreshRate / framesPerSecond);
        if (multiple < 1 || std::abs(mode.refreshRate - multiple * framesPerSecond) > 0.5)
            continue;
        if (!best || std::abs(mode.refreshRate - shown.refreshRate) < std::abs(best->refreshRate - shown.refreshRate))
            best = mode;
    }
    return best;
}
