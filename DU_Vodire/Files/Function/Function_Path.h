// Path built-ins: path_start and path_end of the game family.
#pragma once

// Adds path_start (4) and path_end (0) at their place in the game family.
void Function_Path_RegisterGame();

// The path built-ins of the resource family (path_exists ... path_delete).
void Function_Path_RegisterResource();
