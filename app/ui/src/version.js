// The program's version, fixed at build time; it equals the answer of the backend's app_version.
/* global __TOLVANE_VERSION__ */
export const VERSION = __TOLVANE_VERSION__;
