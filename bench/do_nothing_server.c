/* The floor of a server's round trip on standard input and output: for every
   line read, the line given on the command line is written back at once, in
   one write. No parsing, no threads, nothing looked at but the line feeds. */
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const size_t length = strlen(argv[1]);
  char reply[65536];
  if (length + 1 > sizeof reply) return 2;
  memcpy(reply, argv[1], length);
  reply[length] = '\n';
  char input[65536];
  for (;;) {
    const ssize_t n = read(0, input, sizeof input);
    if (n <= 0) return 0;
    for (const char* at = input; (at = memchr(at, '\n', (size_t)(input + n - at))) != NULL; ++at) {
      if (write(1, reply, length + 1) != (ssize_t)(length + 1)) return 1;
    }
  }
}
