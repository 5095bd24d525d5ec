// The physics built-ins: worlds, fixture definitions, bodies, forces, joints,
// particles and debug drawing. Physics_RegisterFunctions adds the 99 names in
// their fixed order.
#pragma once

void Physics_RegisterFunctions();
