# What `cmake --install` puts where, and the Debian package made from it.
# Commands go to bin/; the files they read at run time to share/quillmere/,
# which every command finds as ../share/quillmere beside its own directory,
# so an installed tree may be moved as a whole.
include(GNUInstallDirs)
set(QM_DATA_DIR ${CMAKE_INSTALL_DATADIR}/quillmere)

install(TARGETS qmbuild qmdos qmcaptur qmtints qmcnf qmvue qmhelpc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The stub and the product manual are executables: every document program
# starts with the stub, and View Manual runs MANUAL.EXE.
install(PROGRAMS ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QMVUE.OVL ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/MANUAL.EXE
        DESTINATION ${QM_DATA_DIR})
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QUILLM.HLP DESTINATION ${QM_DATA_DIR})
# The example text as the builder wants it, with DOS line ends.
install(FILES ${CMAKE_BINARY_DIR}/example/guide.txt ${CMAKE_SOURCE_DIR}/examples/guide.cnf.txt
        DESTINATION ${QM_DATA_DIR}/example)

file(GLOB QM_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1)
install(FILES ${QM_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VENDOR "Quillmere")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns text files into self-displaying document programs")
set(CPACK_PACKAGE_CONTACT "Quillmere developers <developers@quillmere.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
# Library dependencies are read off the executables by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
