# Boost for the Windows cross build: Debian's headers (Asio and Beast are
# header-only), the same that the Linux build takes.
include(${CMAKE_CURRENT_LIST_DIR}/debian_headers.cmake)
vantrel_debian_headers(boost_include boost)
if(NOT TARGET Boost::headers)
  add_library(Boost::headers INTERFACE IMPORTED)
  set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${boost_include})
endif()
