# The vantrel package: find_package(vantrel) gives vantrel::core, the library
# that the vantrel programs are made of (C++23; headers as <vantrel/session.hpp>).
include(${CMAKE_CURRENT_LIST_DIR}/vantrelTargets.cmake)
