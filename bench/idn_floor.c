/* The floor of `vantrel.exe raw '*IDN?'` under wine: the least a Windows program does for the
   same answer, with nothing of vantrel's. It loads Vantrel64.dll beside it, connects, sends
   *IDN?, polls for the reply and prints it (scripts/bench-wine-idn times the two). */
#include <windows.h>

#include <stdio.h>

typedef int (*IntOf)(void);
typedef int (*IntOfInt)(int);
typedef int (*WriteFn)(const char*);
typedef int (*ReadFn)(char*, int);

int main(void) {
  HMODULE library = LoadLibraryW(L"Vantrel64.dll");
  if (!library) {
    fprintf(stderr, "cannot load Vantrel64.dll: error %lu\n", GetLastError());
    return 1;
  }
  IntOfInt select_app_type = (IntOfInt)(void*)GetProcAddress(library, "viSelectAppType");
  IntOf open_rm = (IntOf)(void*)GetProcAddress(library, "viOpenRM");
  IntOf close_rm = (IntOf)(void*)GetProcAddress(library, "viCloseRM");
  WriteFn write = (WriteFn)(void*)GetProcAddress(library, "viWrite");
  ReadFn read = (ReadFn)(void*)GetProcAddress(library, "viRead");
  IntOf command_result = (IntOf)(void*)GetProcAddress(library, "viGetCommandResult");
  if (!select_app_type || !open_rm || !close_rm || !write || !read || !command_result) {
    fprintf(stderr, "Vantrel64.dll lacks an export\n");
    return 1;
  }
  if (!select_app_type(0) || !open_rm() || !write("*IDN?")) {
    fprintf(stderr, "cannot reach the application\n");
    return 1;
  }
  int result;
  while ((result = command_result()) == 3) SwitchToThread();
  char reply[256];
  const int length = result == 1 ? read(reply, sizeof reply) : 0;
  if (result != 1 || length <= 0) {
    fprintf(stderr, "no reply: %d\n", result);
    return 1;
  }
  printf("%.*s\n", length, reply);
  close_rm();
  return 0;
}
