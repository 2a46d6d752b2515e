// fontconfig keeps what it parses of its configuration files for the life of the process and frees it
// only at FcFini, which a library may not call for its host; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
