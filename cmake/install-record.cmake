# Run last by `cmake --install`: adds the files this install put in place, DESTDIR
# included, to the build's install record, which `make uninstall` reads. CMake's own
# install_manifest.txt does not serve: it leaves DESTDIR out, and each packaging run
# rewrites it with the package's paths (/usr/bin/corvinal), which an uninstall would then
# take for installed files. Packaging runs, staged below _CPack_Packages, are not recorded.
# CORVINAL_INSTALL_RECORD names the record.
set(root "$ENV{DESTDIR}")
if("${root}${CMAKE_INSTALL_PREFIX}" MATCHES "/_CPack_Packages/")
  return()
endif()
set(recorded)
if(EXISTS "${CORVINAL_INSTALL_RECORD}")
  file(STRINGS "${CORVINAL_INSTALL_RECORD}" recorded)
endif()
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  list(APPEND recorded "${root}${file}")
endforeach()
list(REMOVE_DUPLICATES recorded)
list(JOIN recorded "\n" text)
file(WRITE "${CORVINAL_INSTALL_RECORD}" "${text}\n")
