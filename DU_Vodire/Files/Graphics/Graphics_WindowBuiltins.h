// The display and window built-ins (display_get_width ... window_views_mouse_set):
// thin wrappers over the window functions of Graphics_WindowM.h and the display
// queries and window changes of Graphics_Window.h.
#pragma once

// Registers the display and window built-ins in their fixed order (the first names
// of the graphics family).
void Function_Graphics_RegisterDisplayWindow();
