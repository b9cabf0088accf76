# What `cmake --install` puts where, and the packages CPack makes of it: a
# Debian package with the executable, the manual page, the README, the bash
# completion and the documents Debian asks for on Linux, a zip for end users on Windows
# (polderix-VERSION-win64.zip or -win32.zip), and a tar archive elsewhere.

include(GNUInstallDirs)

if(WIN32)
  # The end user's folder: the program, a README and the licence as Windows
  # text files (CR LF), the examples, and the drop targets, each of which
  # takes dropped files and folders (with their subfolders): three that
  # convert (one that tells each file's type, and one for each type), one
  # that checks, and one that gives the backups back.
  install(TARGETS polderix RUNTIME DESTINATION .)
  set(POLDERIX_ZIP_DIR ${PROJECT_BINARY_DIR}/zip)
  configure_file(packaging/windows/README.txt.in ${POLDERIX_ZIP_DIR}/README.txt
    @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${POLDERIX_ZIP_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  # A drop target `name`.cmd: what it is dropped, its options, and what it
  # does with them.
  function(polderix_drop_target name files options does)
    set(POLDERIX_DROP_FILES "${files}")
    set(POLDERIX_DROP_OPTIONS "${options}")
    set(POLDERIX_DROP_DOES "${does}")
    configure_file(packaging/windows/drop.cmd.in ${POLDERIX_ZIP_DIR}/${name}.cmd
      @ONLY NEWLINE_STYLE CRLF)
  endfunction()
  polderix_drop_target(convert "post text files" "-r " "convert them")
  foreach(kind mill lathe)
    polderix_drop_target(convert-${kind} "${kind} post text files" "-r --type=${kind} "
      "convert them")
  endforeach()
  polderix_drop_target(check "post text files" "-r -c "
    "tell which need a conversion and which cannot be converted")
  polderix_drop_target(restore "converted post text files" "-r --restore "
    "give them their backups (.v5) back")
  set(POLDERIX_DROP_TARGETS convert.cmd convert-mill.cmd convert-lathe.cmd check.cmd restore.cmd)
  list(TRANSFORM POLDERIX_DROP_TARGETS PREPEND ${POLDERIX_ZIP_DIR}/ OUTPUT_VARIABLE drop_files)
  install(FILES ${POLDERIX_ZIP_DIR}/README.txt ${POLDERIX_ZIP_DIR}/LICENSE.txt ${drop_files}
    DESTINATION .)
  install(DIRECTORY examples/ DESTINATION examples)
else()
  install(TARGETS ${POLDERIX_INSTALLED_EXE} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The manual page, the changelog and the README (which the manual page
  # names) compressed as Debian wants them: gzip -9n, without a name or a time
  # stamp, so that every build makes the same bytes.
  find_program(POLDERIX_GZIP gzip REQUIRED)
  set(POLDERIX_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
  foreach(doc polderix.1 packaging/debian/changelog README.md)
    get_filename_component(name ${doc} NAME)
    add_custom_command(OUTPUT ${POLDERIX_DOC_DIR}/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${doc} ${POLDERIX_DOC_DIR}/${name}
      COMMAND ${POLDERIX_GZIP} -9n -f ${POLDERIX_DOC_DIR}/${name}
      DEPENDS ${PROJECT_SOURCE_DIR}/${doc}
      COMMENT "Compressing ${doc}")
    list(APPEND POLDERIX_DOCS ${POLDERIX_DOC_DIR}/${name}.gz)
  endforeach()
  add_custom_target(polderix_docs ALL DEPENDS ${POLDERIX_DOCS})
  install(FILES ${POLDERIX_DOC_DIR}/polderix.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${POLDERIX_DOC_DIR}/changelog.gz ${POLDERIX_DOC_DIR}/copyright
    ${POLDERIX_DOC_DIR}/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # The bash completion, where bash-completion loads it on first use.
  install(FILES packaging/debian/polderix.bash-completion
    DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME polderix)
endif()

set(POLDERIX_PACKAGE_CONTACT "POLDERIX maintainers <polderix@example.org>"
  CACHE STRING "Maintainer named in the Debian package")

if(NOT WIN32)
  # The copyright file in Debian's machine-readable form, from LICENSE: the
  # licence text below its copyright line, each line indented by a space and
  # a blank line written as " .".
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "^.*\nCopyright [(]c[)] [^\n]*\n\n" "" terms "${licence}")
  string(STRIP "${terms}" terms)
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  set(POLDERIX_LICENSE_TEXT " ${terms}")
  string(REPLACE "Copyright (c) " "" POLDERIX_COPYRIGHT_HOLDERS "${POLDERIX_COPYRIGHT}")
  configure_file(packaging/debian/copyright.in ${PROJECT_BINARY_DIR}/doc/copyright @ONLY)
endif()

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
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  # polderix-VERSION-win64.zip, unpacking into a folder of that name.
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The packaged executable depends on the C and C++ runtime it was linked
  # against; dpkg-shlibdeps (from dpkg-dev) works that out.
  find_program(POLDERIX_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(POLDERIX_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    message(STATUS "dpkg-shlibdeps not found: the Debian package will name no dependencies")
  endif()
else()
  set(CPACK_GENERATOR TGZ)
endif()

include(CPack)
