// The particle built-ins: part_type_*, part_system_*, part_particles_*,
// part_emitter_*, part_system_get_info, particle_get_info and particle_exists.
// Particle_RegisterFunctions adds them in their fixed order.
#pragma once

#include "DU_Vodire/Platform/RValue.h"

void Particle_RegisterFunctions();
// The info struct of a system (asSystem) or of an asset, as a new struct value.
void Particle_BuildInfo(RValue* result, int32_t index, bool asSystem);
