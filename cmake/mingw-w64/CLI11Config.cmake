# CLI11 for the Windows cross build: Debian's header-only package.
include(${CMAKE_CURRENT_LIST_DIR}/debian_headers.cmake)
vantrel_debian_headers(cli11_include CLI)
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${cli11_include})
endif()
