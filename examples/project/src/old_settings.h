/* The layout of version 1, kept to migrate old settings. */
typedef struct {
  CFG_HDR cfghdr_0;
  CFG_HDR cfghdr_1;
} OLD_SETTINGS;
