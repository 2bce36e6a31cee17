/* Display settings */
#include "cfg_items.h"

__root const CFG_HDR cfghdr_0 = {CFG_LEVEL, "Display", 1, 0};
__root CFG_HDR cfghdr_1 = {CFG_UINT, "Brightness", 0, 100};
CFGVAR CFG_HDR cfghdr2 = {CFG_CBOX, "Clock", 0, 2};
__root const CFG_CBOX_ITEM cfgcbox3[2] = {"Off", "On"};
//__root const CFG_HDR cfghdr4 = {CFG_INT, "Timeout", 0, 60};
#ifdef NIGHT_MODE
__root const CFG_HDR cfghdr5 = {CFG_CBOX, "Night", 0, 2};
#else
__root const CFG_HDR cfghdr5 = {CFG_CBOX, "Day", 0, 2};
#endif
#if 0
__root const CFG_HDR cfghdr6 = {CFG_STR_WIN1251, "Unused", 0, 31};
#endif
__root const CFG_HDR cfghdr7 = {CFG_LEVEL, "", 0, 0};
// end of settings
