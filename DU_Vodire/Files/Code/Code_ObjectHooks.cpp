/*
 * Defines the hook table, zero-initialised so makeMethod starts out null.
 */
#include "DU_Vodire/Files/Code/Code_ObjectHooks.h"

CodeObjectHooks g_CodeObjectHooks = {};
