# Run first by `cmake --install`: stops with advice, rather than CMake's bare "Permission
# denied" halfway through, when the directories the install writes into cannot be written.
# CORVINAL_INSTALL_DIRS holds them relative to the prefix.
foreach(dir IN LISTS CORVINAL_INSTALL_DIRS)
  set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}")
  # The directory, or the nearest of its parents that exists, is where a file or a new
  # directory would be created.
  set(existing "${target}")
  while(NOT EXISTS "${existing}" AND NOT existing STREQUAL "")
    get_filename_component(existing "${existing}" DIRECTORY)
  endwhile()
  if(existing STREQUAL "")
    set(existing .)
  endif()
  execute_process(COMMAND test -w "${existing}" RESULT_VARIABLE not_writable)
  if(not_writable)
    message(FATAL_ERROR
      "Cannot install into ${target}, as this directory is not writable for you:\n"
      "    ${existing}\n"
      "Install as root with\n"
      "    sudo make install\n"
      "or into your home directory with\n"
      "    make install PREFIX=$HOME/.local\n"
      "(and put $HOME/.local/bin on your PATH).")
  endif()
endforeach()
