// The state the built-in variables show that other subsystems fill and read
// (the running code's arguments, the run state, the event being run, the game's
// identity). It lives with the interpreter, below every subsystem that publishes
// into it; the getters and setters that read it are the world's
// (BuiltinVars_Global.cpp, BuiltinVars_Instance.cpp) and physics'
// (BuiltinVars_Physics.cpp).
#include "DU_Vodire/Files/Variable/BuiltinVars.h"

BuiltinArguments g_BuiltinArguments;
BuiltinRunState g_BuiltinRunState;
BuiltinEventState g_BuiltinEventState;
BuiltinGameInfo g_BuiltinGameInfo;
