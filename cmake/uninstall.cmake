# Removes what `cmake --install` put in place, as listed in the build's install record
# (every install from this build, DESTDIR included), and the documentation directory that
# belongs to the program alone. Directories shared with other programs (bin, man1) stay.
#   cmake -DRECORD=<build>/installed-files.txt -DDOCDIR=share/doc/corvinal -P uninstall.cmake
if(NOT EXISTS "${RECORD}")
  message(FATAL_ERROR
    "Nothing to uninstall: ${RECORD} does not exist. It is written by `make install`; "
    "run `make uninstall` in the checkout that installed.")
endif()

file(STRINGS "${RECORD}" installed)
set(doc_dirs)
foreach(path IN LISTS installed)
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing: ${path}")
    file(REMOVE "${path}")
    if(IS_SYMLINK "${path}" OR EXISTS "${path}")
      message(FATAL_ERROR "Could not remove ${path}: run `make uninstall` as the user who installed (sudo make uninstall)")
    endif()
  else()
    message(STATUS "Already gone: ${path}")
  endif()
  get_filename_component(dir "${path}" DIRECTORY)
  if(dir MATCHES "/${DOCDIR}$")
    list(APPEND doc_dirs "${dir}")
  endif()
endforeach()

list(REMOVE_DUPLICATES doc_dirs)
foreach(dir IN LISTS doc_dirs)
  file(GLOB left "${dir}/*")
  if(NOT left)
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
file(REMOVE "${RECORD}")
