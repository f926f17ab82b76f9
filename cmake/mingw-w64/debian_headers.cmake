# Makes a header directory of Debian's /usr/include visible to the cross build
# on its own: /usr/include as a whole would bring in Linux's C library headers.
function(vantrel_debian_headers out_dir subdir)
  set(dir ${CMAKE_BINARY_DIR}/debian-headers)
  file(MAKE_DIRECTORY ${dir})
  if(NOT EXISTS /usr/include/${subdir})
    message(FATAL_ERROR "/usr/include/${subdir} is missing; install its Debian package")
  endif()
  file(CREATE_LINK /usr/include/${subdir} ${dir}/${subdir} SYMBOLIC)
  set(${out_dir} ${dir} PARENT_SCOPE)
endfunction()
