# Run by `cmake --install` (and by CPack, which installs with DESTDIR): writes
# the manual page for the prefix of this install, so that its FILES section
# names the completion files where they now are, also when the prefix is given
# only to `cmake --install --prefix`, and installs it.
# Set by the install code before it: ORVANT_PAGE_IN, ORVANT_PAGE_OUT,
# PROJECT_VERSION, ORVANT_INSTALL_DATADIR, ORVANT_INSTALL_MANDIR.
foreach(dir DATADIR MANDIR)
  set(full "${ORVANT_INSTALL_${dir}}")
  if(NOT IS_ABSOLUTE "${full}")
    set(full "${CMAKE_INSTALL_PREFIX}/${full}")
  endif()
  set(orvant_full_${dir} "${full}")
endforeach()
# A backslash in a path is the page's escape character: written as \e.
string(REPLACE "\\" "\\e" ORVANT_DATADIR "${orvant_full_DATADIR}")
configure_file("${ORVANT_PAGE_IN}" "${ORVANT_PAGE_OUT}" @ONLY)
file(INSTALL DESTINATION "${orvant_full_MANDIR}/man1" TYPE FILE FILES "${ORVANT_PAGE_OUT}")
