/*
 * Names header declarations through loader macros, a define and an extern declaration.
 */
#include "conf_loader.h"

__CONFIG_EXTERN(0, cfghdr_0);
__CONFIG_EXTERN(1, cfghdr_1);
#define CLOCK_SETTING cfghdr2
extern const CFG_HDR cfghdr5;
