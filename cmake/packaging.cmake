# What `cmake --install` puts where, and the packages CPack makes of it: a
# Debian package with the executable and the manual page on Linux, a zip with
# polderix.exe and the README side by side on Windows, and a tar archive
# elsewhere.

include(GNUInstallDirs)

if(WIN32)
  install(TARGETS polderix RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
else()
  install(TARGETS polderix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES polderix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(POLDERIX_PACKAGE_CONTACT "POLDERIX maintainers <polderix@example.org>"
  CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME polderix)
set(CPACK_PACKAGE_VENDOR POLDERIX)
set(CPACK_PACKAGE_CONTACT ${POLDERIX_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "converts post text files to the new numbering of their entries")
set(CPACK_PACKAGE_DESCRIPTION
  "POLDERIX converts a post text file, the numbered prompt and menu texts of a\n\
machining post processor, from the old numbering of its entries to the new\n\
one, in place, and keeps the old text as a .v5 backup.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # A static executable needs no shared library. A dynamic one depends on the
  # C and C++ runtime it was linked against; dpkg-shlibdeps (from dpkg-dev)
  # works that out.
  find_program(POLDERIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(POLDERIX_STATIC)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  elseif(POLDERIX_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    message(STATUS "dpkg-shlibdeps not found: the Debian package will name no dependencies")
  endif()
else()
  set(CPACK_GENERATOR TGZ)
endif()

include(CPack)
