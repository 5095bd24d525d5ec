// Variables, struct members and statics by name or by hash: the global scope,
// instance variables and struct members (a struct target directly, anything else
// through the with-iteration of its number), the static struct behind a
// constructor or method, and variable_clone with its rebinding of methods.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DU_Vodire/Platform/RValue.h"

struct CoreLibEntry;
struct CInstance;

// The typed entry compiled scripts call for variable_struct_set and
// variable_instance_set; returns the value.
RValue* Direct_variable_struct_set(CInstance* self, CInstance* other, RValue* target, const char* name,
                                   RValue* value);

// The built-ins (31 names), in registration order.
extern const CoreLibEntry g_VariableEntries[];
extern const size_t g_VariableEntryCount;
