// The identifiers of the program's resources, shared by the window and its resource script;
// plain macros, since the resource compiler reads this file too.
#pragma once

#define VELMORA_ICON_ID 1
