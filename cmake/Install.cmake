# An installation keeps the build folder's shape: the program, its shared libraries and plug-ins in one folder, which
# finds its own, and the shipped data beside them in `data`. Only the product is installed: no tests, tools or
# benchmarks.

include(GNUInstallDirs)

set(MELODRA_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/melodra")
set(_melodra_installed Melodra base graph ui QuelvoAud QuelvoAud2 QuelvoCap)

set_target_properties(${_melodra_installed} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${_melodra_installed} RUNTIME DESTINATION "${MELODRA_INSTALL_DIR}"
    LIBRARY DESTINATION "${MELODRA_INSTALL_DIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/res/" DESTINATION "${MELODRA_INSTALL_DIR}/data")
# The command on the PATH is a link, so that the program still finds its folder.
install(CODE "
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"../${MELODRA_INSTALL_DIR}/Melodra\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Melodra\" SYMBOLIC)
")
