// host/shell: the notification area of a PC's taskbar: the icons programs put there with
// Shell_NotifyIconW (owner window, id, callback message, picture, tooltip), in their
// order, drawn at the taskbar's right end, told to the view whenever they change, and
// clicked as a user clicks them.
#pragma once

#include <cstdint>
#include <vector>

#include "host/core/view.h"
#include "platform/platform.h"

namespace host::shell {

// Opens the area on `taskbar` (Shell_NotifyIconW answers from then on) or, with null,
// closes it: its icons go, as they do when a shell ends.
void OpenNotificationArea(HWND taskbar);
void CloseNotificationArea();

// The icons now, in their order (the order they were added).
std::vector<NotificationIcon> NotificationIcons();

// The screen rectangle where the icon at `index` is drawn on the taskbar.
RECT NotificationIconPlace(std::size_t index);

// Draws the icons on the taskbar's context, from its client size.
void PaintNotificationIcons(HDC dc, int taskbar_width, int taskbar_height);

// A click on the first icon with this id, whoever owns it: the cursor moves to the icon
// and its owner gets the callback messages of the icon's version. False when there is
// no such icon.
bool ClickNotificationIconById(uint32_t id, IconClick click);

// The taskbar's height on a PC with small icons of this side: room for an icon and a
// half above and below.
constexpr int PcTaskbarHeight(int small_icon_side) { return small_icon_side * 2 + 8; }

}  // namespace host::shell
