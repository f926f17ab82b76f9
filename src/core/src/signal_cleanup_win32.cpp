// The handler on Windows: a console control handler for Ctrl-C, Ctrl-Break
// and closing the console; entries removed through their folder's handle.
#include "signal_cleanup.hpp"

#include <windows.h>

#include "folder_relative_win32.hpp"
#include "signal_cleanup_platform.hpp"

namespace vantrel {
namespace {

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

BOOL WINAPI on_console_event(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  write_erased_text();
  remove_registered_entries();
  // What the default handler ends a process with.
  ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

void write_standard_error(const char* text, std::size_t size) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(size), &written, nullptr);
}

// The handler runs on a thread of its own while the others go on, and Windows deletes no file
// that one of them holds open without sharing deletion, nor a folder before the files in it
// are gone: a file, and then its folder, are tried again until that moment has passed.
void remove_registered_file(std::intptr_t folder, const wchar_t* name) {
  for (int attempt = 0; attempt < 100 && remove_in_folder(handle_of(folder), name) == ERROR_SHARING_VIOLATION;
       ++attempt) {
    Sleep(10);
  }
}

void remove_registered_folder(std::intptr_t folder, std::intptr_t, const wchar_t* name) {
  // The process ends once the handler is done: a look through the closed
  // handle meanwhile only fails.
  CloseHandle(handle_of(folder));
  for (int attempt = 0; attempt < 100 && !RemoveDirectoryW(name) && GetLastError() == ERROR_DIR_NOT_EMPTY; ++attempt) {
    Sleep(10);
  }
}

void install_signal_cleanup() { SetConsoleCtrlHandler(on_console_event, TRUE); }

}  // namespace vantrel
