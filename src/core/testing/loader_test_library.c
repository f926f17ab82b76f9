/* A stand-in client library for the loader tests: the seven exports, or all
   but viErrCode when built with OMIT_ERR_CODE, or with a viErrCode that calls
   into another DLL when built with ERR_CODE_FROM_HELPER. */
#if defined(_WIN32)
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

EXPORT int viSelectAppType(int code) { return 1000 + code; }
EXPORT int viOpenRM(void) { return 1; }
EXPORT int viCloseRM(void) { return 1; }
EXPORT int viWrite(const char* command) { return command != 0; }
EXPORT int viRead(char* buffer, int size) { return buffer != 0 && size > 0 ? 0 : -1; }
#if defined(ERR_CODE_FROM_HELPER)
int loader_test_helper_code(void);  /* in a DLL of its own, beside this one */
EXPORT int viErrCode(void) { return loader_test_helper_code(); }
#elif !defined(OMIT_ERR_CODE)
EXPORT int viErrCode(void) { return 42; }
#endif
EXPORT int viGetCommandResult(void) { return 0; }
