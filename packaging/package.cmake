# What is installed besides the programs and their completions, and the
# Debian package of it all: `cpack -G DEB` in the build directory makes
# textloom_VERSION_ARCH.deb. Debian wants manual pages, the changelog and
# documentation compressed with `gzip -9n` (no name or time stamp inside, so
# the same sources give the same package).

set(TEXTLOOM_MAINTAINER "textloom developers <developers@textloom.example>")
set(TEXTLOOM_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(TEXTLOOM_COMPRESSED_DIR ${CMAKE_CURRENT_BINARY_DIR}/compressed)

# Compresses SOURCE into the build directory as NAME.gz and adds the result
# to the list named by OUT_LIST.
function(textloom_gzip source name out_list)
  set(output ${TEXTLOOM_COMPRESSED_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TEXTLOOM_COMPRESSED_DIR}
    COMMAND gzip -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  set(${out_list} ${${out_list}} ${output} PARENT_SCOPE)
endfunction()

set(TEXTLOOM_MANUAL_PAGES)
textloom_gzip(${PROJECT_SOURCE_DIR}/man/textloom.1 textloom.1 TEXTLOOM_MANUAL_PAGES)
textloom_gzip(${PROJECT_SOURCE_DIR}/man/notescan.1 notescan.1 TEXTLOOM_MANUAL_PAGES)
set(TEXTLOOM_DOCUMENTS)
textloom_gzip(${PROJECT_SOURCE_DIR}/README.md README.md TEXTLOOM_DOCUMENTS)
# A package without a separate Debian revision keeps its only changelog
# under this name.
textloom_gzip(${TEXTLOOM_PACKAGING_DIR}/changelog changelog TEXTLOOM_DOCUMENTS)
add_custom_target(compressed_documents ALL DEPENDS ${TEXTLOOM_MANUAL_PAGES} ${TEXTLOOM_DOCUMENTS})

install(FILES ${TEXTLOOM_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TEXTLOOM_DOCUMENTS} ${TEXTLOOM_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME textloom)
set(CPACK_PACKAGE_VENDOR "textloom")
set(CPACK_PACKAGE_CONTACT "${TEXTLOOM_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "append text files to the notes of a PAF 2.x genealogy database")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "textloom appends the lines of a plain text file to the notes of one\nindividual, or of all individuals, in a PAF 2.x genealogy database, in\nPAF's own note format, full-screen or from the command line.\nnotescan checks, shows and dumps the notes of such a database.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
