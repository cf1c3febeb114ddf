# What `cmake --install` puts where, and the Debian package made from it.
# Commands go to bin/; the programs they run or copy (the viewer stub, the
# product manual, the example document program) to lib/quillmere/, and the
# other files they read at run time to share/quillmere/. Every command looks
# in ../lib/quillmere and ../share/quillmere beside its own directory, so an
# installed tree may be moved as a whole.
include(GNUInstallDirs)
set(QM_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quillmere)
# Not the multiarch library directory: these are programs, found by a path
# fixed relative to bin/.
set(QM_PROGRAM_DIR lib/quillmere)
set(QM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quillmere)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS qmbuild qmdos qmcaptur qmtints qmcnf qmhelpc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The stub and the product manual are executables: every document program
# starts with the stub, and View Manual runs MANUAL.EXE. Both are installed
# as built: the stub is stripped when linked, and stripping a document
# program would cut off its pages.
install(PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QMVUE.OVL ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/MANUAL.EXE
        DESTINATION ${QM_PROGRAM_DIR})
# qmvue is the stub itself, run without pages: one copy, named twice. The
# link is relative, so the tree may still be moved.
file(RELATIVE_PATH qm_stub_from_bin /${CMAKE_INSTALL_BINDIR} /${QM_PROGRAM_DIR}/QMVUE.OVL)
install(CODE "file(CREATE_LINK \"${qm_stub_from_bin}\"
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/qmvue\" SYMBOLIC)")
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QUILLM.HLP DESTINATION ${QM_DATA_DIR})
# The example: its text as the builder wants it (DOS line ends), its
# settings, and the document program made from them.
install(PROGRAMS ${CMAKE_BINARY_DIR}/example/GUIDE.EXE DESTINATION ${QM_PROGRAM_DIR}/example)
install(FILES ${CMAKE_BINARY_DIR}/example/guide.txt ${CMAKE_SOURCE_DIR}/examples/guide.cnf.txt
        DESTINATION ${QM_PROGRAM_DIR}/example)

# Manual pages and the changelog compressed as Debian ships them (-n: no
# name or time stamp inside, so the bytes depend on the text only).
find_program(QM_GZIP gzip REQUIRED)
set(QM_COMMANDS qmbuild qmdos qmcaptur qmtints qmcnf qmvue qmhelpc)
set(gz_dir ${CMAKE_BINARY_DIR}/gz)
set(gz_files)
foreach(page IN LISTS QM_COMMANDS)
  list(APPEND gz_files ${gz_dir}/${page}.1.gz)
  add_custom_command(OUTPUT ${gz_dir}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gz_dir}
    COMMAND ${QM_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/man/${page}.1 > ${gz_dir}/${page}.1.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}.1
    VERBATIM)
endforeach()
add_custom_command(OUTPUT ${gz_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${gz_dir}
  COMMAND ${QM_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/packaging/changelog > ${gz_dir}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${gz_files} ${gz_dir}/changelog.gz)
list(TRANSFORM QM_COMMANDS APPEND .1.gz OUTPUT_VARIABLE man_pages)
list(TRANSFORM man_pages PREPEND ${gz_dir}/)
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${gz_dir}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${QM_DOC_DIR})

# The statically linked stub is intended; lintian is told why.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quillmere)

# bash-completion loads a command's completion by the command's name.
foreach(command IN LISTS QM_COMMANDS)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/completion.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${command})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR "Quillmere")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turns text files into self-displaying document programs")
# The extended description; CPack puts the summary before it, wraps the
# paragraphs and puts the " ." lines between them.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[Quillmere makes a text into a document program: one executable that shows
its own pages full-screen on a terminal (menu, search, bookmarks, printing)
or prints them as plain text when piped. A document program needs no shared
library and may be handed to anyone with a Linux PC. The text-mode programs
run on a simulated PC, screens and files as on DOS.

 * qmbuild: the builder; edits the settings in a form and makes the
   document program from a text (or at once, with /B);
 * qmcnf: writes the builder's settings file from readable text, and
   prints one back;
 * qmvue: shows a document program's pages, or checks it;
 * qmdos: runs a Linux program in a DOS-like text screen where the
   resident utilities pop up, or runs the PC's programs and scripts;
 * qmcaptur: resident screen capture to a text file with colour codes;
 * qmtints: resident colour-code chooser;
 * qmhelpc: compiles the builder's hypertext help file.

Every command has a manual page and bash completion.]=])
set(CPACK_PACKAGE_CONTACT "The Quillmere developers <developers@quillmere.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# Library dependencies are read off the executables by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs' debug information goes into a separate -dbgsym package; the
# package itself holds them stripped.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
