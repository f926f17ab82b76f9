# nlohmann/json for the Windows cross build: Debian's header-only package.
include(${CMAKE_CURRENT_LIST_DIR}/debian_headers.cmake)
vantrel_debian_headers(nlohmann_json_include nlohmann)
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_json_include})
endif()
