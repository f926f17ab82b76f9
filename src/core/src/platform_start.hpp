// What each program does first on its platform: on Windows, take the working folder out of
// the search for DLLs (SetDllDirectoryW), and write to a console in UTF-16, so that text shows as it is written
// whatever the console's code page; nothing on POSIX. The one seam for start-up.
#pragma once

namespace vantrel {

/// Each program's main calls it once, before anything is loaded or written, and after
/// std::ios::sync_with_stdio if it calls that (which replaces the standard streams' buffers).
/// Standard output and error that are not a console are left as they are.
void start_platform();

}  // namespace vantrel
