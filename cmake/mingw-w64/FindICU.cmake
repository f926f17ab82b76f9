# ICU for the Windows cross build: Windows' own icu.dll (Windows 10 version
# 1903 and later), which exports ICU's C interface under unversioned names.
# Compiled against Debian's ICU headers; linked through an import library made
# here from the few exports the core calls, delay-loaded so that a program
# starts, and says what it can, where icu.dll is absent.
include(${CMAKE_CURRENT_LIST_DIR}/debian_headers.cmake)
vantrel_debian_headers(ICU_INCLUDE_DIR unicode)

set(icu_def ${CMAKE_BINARY_DIR}/icu.def)
set(ICU_UC_LIBRARY ${CMAKE_BINARY_DIR}/libicu_delay.a)
file(WRITE ${icu_def} "LIBRARY icu.dll\nEXPORTS\nucasemap_open\nucasemap_close\nucasemap_utf8ToLower\n")
find_program(ICU_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
execute_process(COMMAND ${ICU_DLLTOOL} --input-def ${icu_def} --dllname icu.dll --output-delaylib ${ICU_UC_LIBRARY}
                RESULT_VARIABLE dlltool_result)
if(NOT dlltool_result EQUAL 0)
  message(FATAL_ERROR "could not make the import library for icu.dll")
endif()

file(STRINGS ${ICU_INCLUDE_DIR}/unicode/uvernum.h icu_version_line REGEX "^#define U_ICU_VERSION \"")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" ICU_VERSION "${icu_version_line}")
set(ICU_FOUND TRUE)
set(ICU_uc_FOUND TRUE)
if(NOT TARGET ICU::uc)
  add_library(ICU::uc UNKNOWN IMPORTED)
  set_target_properties(ICU::uc PROPERTIES
    IMPORTED_LOCATION ${ICU_UC_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${ICU_INCLUDE_DIR}
    # icu.dll's names carry no version suffix, and it has no C++ interface.
    INTERFACE_COMPILE_DEFINITIONS "U_DISABLE_RENAMING=1;U_SHOW_CPLUSPLUS_API=0")
endif()
message(STATUS "ICU ${ICU_VERSION} headers, linked to Windows' icu.dll")
