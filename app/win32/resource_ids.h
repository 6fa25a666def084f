// The identifiers of the programs' resources, shared by the window and the resource scripts;
// plain macros, since the resource compiler reads this file too.
#pragma once

#define VELMORA_ICON_ID 1
