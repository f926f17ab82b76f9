/* The floor of `vantrel raw '*IDN?'` on Linux: load the client library named on the
   command line, connect, send one command, poll as the programs do (64
   yields, then sleeps from 250 us growing to 10 ms), print the reply. */
#include <dlfcn.h>
#include <sched.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

/* Stores the address of `name` in the function pointer at `function`. */
static void find(void* library, const char* name, void* function) {
  void* address = dlsym(library, name);
  memcpy(function, &address, sizeof address);
}

int main(int argc, char** argv) {
  void* library = dlopen(argc > 1 ? argv[1] : "libVantrel64.so", RTLD_NOW);
  if (library == NULL) return 1;
  int32_t (*select_app_type)(int32_t);
  int32_t (*open_rm)(void);
  int32_t (*write_command)(const char*);
  int32_t (*command_result)(void);
  int32_t (*read_reply)(char*, int32_t);
  int32_t (*close_rm)(void);
  find(library, "viSelectAppType", &select_app_type);
  find(library, "viOpenRM", &open_rm);
  find(library, "viWrite", &write_command);
  find(library, "viGetCommandResult", &command_result);
  find(library, "viRead", &read_reply);
  find(library, "viCloseRM", &close_rm);
  if (!select_app_type(0) || !open_rm() || !write_command("*IDN?")) return 1;
  int32_t result;
  long delay = 250000;
  for (int polls = 0; (result = command_result()) == 3; ++polls) {
    if (polls < 64) {
      sched_yield();
    } else {
      struct timespec pause = {0, delay};
      nanosleep(&pause, NULL);
      delay = delay * 2 > 10000000 ? 10000000 : delay * 2;
    }
  }
  char reply[4096];
  const int32_t n = result == 1 ? read_reply(reply, sizeof reply) : 0;
  if (n > 0) printf("%.*s\n", (int)n, reply);
  close_rm();
  return 0;
}
