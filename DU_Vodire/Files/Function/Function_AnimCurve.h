// The animation-curve built-ins: animcurve_get, animcurve_get_channel,
// animcurve_get_channel_index, animcurve_channel_evaluate, animcurve_create,
// animcurve_destroy, animcurve_exists, animcurve_channel_new and
// animcurve_point_new. They take their places in the resource family, which
// registers them through AnimCurve_RegisterFunctions.
#pragma once

void AnimCurve_RegisterFunctions();
