#pragma once

/// When the variable MELODRA_WIDGET_TRACE names a file, writes there, whenever it changes, what the program's visible
/// windows show as text: each window, and each label, button, tab, drop-down, field and menu item in it, with its
/// place on the screen and whether its whole text fits. A window's line says whether it is modal (1) and active too
/// (2). A list's row that stands for something turned on or off says "checked" or "unchecked". A control that draws its
/// own text gives it in its properties "drawnText" and "drawnTextRect" (in its own co-ordinates), and "scrolling" while
/// it scrolls it. A tool that judges the program from outside (by a screenshot) reads it; without the variable, nothing
/// happens. UI thread; call once the application exists.
void StartWidgetTrace();
