/* The DLL that the loader tests' dependent library needs beside it. */
__declspec(dllexport) int loader_test_helper_code(void) { return 43; }
