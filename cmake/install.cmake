# Installation and the Debian package.
#
#   cmake --install build --prefix DIR   a self-contained folder:
#     DIR/bin/Tormelo, IP, Dorvex        what users run (Tormelo is a wrapper, below)
#     DIR/lib/sarvelo/                   the programs and the shipped cultivos.mdb
#     DIR/share/applications/            desktop launchers
#     DIR/share/icons/hicolor/scalable/apps/
#   cpack --config build/CPackConfig.cmake   sarvelo_VERSION_ARCH.deb (prefix /usr)
#
# The crop pictures are compiled into Tormelo. The installed catalogue is never
# written: the bin/Tormelo wrapper copies it on first run to
# ${XDG_DATA_HOME:-~/.local/share}/sarvelo/cultivos.mdb and passes --catalogue,
# so a normal user can change a crop's time.
include(GNUInstallDirs)

# Not CMAKE_INSTALL_LIBDIR: under /usr that is Debian's multiarch folder, for libraries.
set(SARVELO_PRIVATE_DIR lib/sarvelo)

install(TARGETS Tormelo IP Dorvex RUNTIME DESTINATION ${SARVELO_PRIVATE_DIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/cultivos.mdb DESTINATION ${SARVELO_PRIVATE_DIR}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/Tormelo.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME Tormelo)
install(FILES
    ${CMAKE_SOURCE_DIR}/packaging/icons/sarvelo-tormelo.svg
    ${CMAKE_SOURCE_DIR}/packaging/icons/sarvelo-ip.svg
    ${CMAKE_SOURCE_DIR}/packaging/icons/sarvelo-dorvex.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# IP and Dorvex need nothing around them: bin/ links to them. The launchers name
# the programs by absolute path, worked out at install time so that
# `cmake --install --prefix` and the package both get theirs.
install(CODE "
    set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    foreach(program IP Dorvex)
        file(CREATE_LINK ../${SARVELO_PRIVATE_DIR}/\${program} \"\${prefix}/${CMAKE_INSTALL_BINDIR}/\${program}\" SYMBOLIC)
        message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_BINDIR}/\${program} -> ../${SARVELO_PRIVATE_DIR}/\${program}\")
    endforeach()
    set(SARVELO_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    foreach(launcher tormelo ip dorvex)
        configure_file(\"${CMAKE_SOURCE_DIR}/packaging/sarvelo-\${launcher}.desktop.in\"
            \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications/sarvelo-\${launcher}.desktop\" @ONLY)
        message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_DATADIR}/applications/sarvelo-\${launcher}.desktop\")
    endforeach()
")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sarvelo)
set(CPACK_PACKAGE_VENDOR "Sarvelo")
set(CPACK_PACKAGE_CONTACT "Sarvelo <sarvelo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control de riego: estación (Tormelo), consola remota (IP) y monitor serie (Dorvex)")
set(CPACK_PACKAGE_DESCRIPTION "Tormelo riega hasta ocho cultivos desde cuatro pozos y cuenta las horas de riego;\n\
IP la vigila y la arranca o detiene por TCP; Dorvex muestra lo que la estación\n\
envía por la línea serie.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Loaded as plugins, so the library scan does not see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "socat, sqlite3")
include(CPack)
