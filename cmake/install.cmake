# SPDX-License-Identifier: GPL-3.0-or-later
# Installation and the Debian package.
#
#   cmake --install build --prefix DIR   a self-contained folder:
#     DIR/bin/Tormelo, IP, Dorvex        what users run (Tormelo is a wrapper, below)
#     DIR/lib/sarvelo/                   the programs, the web console's module
#                                        (tormelo_web.so), the MQTT link's
#                                        (tormelo_mqtt.so) and the shipped cultivos.mdb
#     DIR/share/applications/            desktop launchers
#     DIR/share/icons/hicolor/scalable/apps/
#     DIR/share/man/man1/                Spanish manual pages
#     DIR/share/doc/sarvelo/             copyright, changelog.gz
#   cmake --build build --target uninstall   removes what the install manifest lists
#   cpack --config build/CPackConfig.cmake   three packages (prefix /usr), by Debian's
#     convention for optional parts: sarvelo (the programs), sarvelo-web
#     (tormelo_web.so) and sarvelo-mqtt (tormelo_mqtt.so), each module with its
#     own dependencies, so a farm that uses neither installs neither's libraries
#
# The crop pictures are compiled into Tormelo. The
# installed catalogue is never written: the bin/Tormelo wrapper copies it on
# first run to ${XDG_DATA_HOME:-~/.local/share}/sarvelo/cultivos.mdb and passes
# --catalogue, so a normal user can change a crop's time.
include(GNUInstallDirs)

# Not CMAKE_INSTALL_LIBDIR: under /usr that is Debian's multiarch folder, for libraries.
set(SARVELO_PRIVATE_DIR lib/sarvelo)

set(SARVELO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/sarvelo)

install(TARGETS Tormelo IP Dorvex RUNTIME DESTINATION ${SARVELO_PRIVATE_DIR})
# The modules beside the programs, where they are looked for; not executable,
# as Debian wants a library. Each is a component of its own, its package
# sarvelo-NAME (tormelo_web: sarvelo-web).
get_property(SARVELO_MODULES GLOBAL PROPERTY SARVELO_MODULES)
foreach(module IN LISTS SARVELO_MODULES)
    string(REGEX REPLACE "^tormelo_" "" component ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${SARVELO_PRIVATE_DIR} COMPONENT ${component}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    # Debian wants each package's own copyright.
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sarvelo-${component} COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/bin/cultivos.mdb DESTINATION ${SARVELO_PRIVATE_DIR}
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/Tormelo.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME Tormelo)
install(FILES
    ${CMAKE_SOURCE_DIR}/packaging/icons/sarvelo-tormelo.svg
    ${CMAKE_SOURCE_DIR}/packaging/icons/sarvelo-ip.svg
    ${CMAKE_SOURCE_DIR}/packaging/icons/sarvelo-dorvex.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian wants manual pages and the changelog compressed, without a time stamp
# (-n) so that two builds of the same sources give the same package.
set(SARVELO_GZIPPED)
foreach(source packaging/man/Tormelo.1 packaging/man/IP.1 packaging/man/Dorvex.1 packaging/changelog)
    get_filename_component(name ${source} NAME)
    set(gzipped ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
    add_custom_command(OUTPUT ${gzipped}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_BINARY_DIR}/packaging/${name}
        COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/packaging/${name}
        DEPENDS ${CMAKE_SOURCE_DIR}/${source}
        VERBATIM)
    list(APPEND SARVELO_GZIPPED ${gzipped})
endforeach()
add_custom_target(sarvelo_packaging_docs ALL DEPENDS ${SARVELO_GZIPPED})
install(FILES
    ${CMAKE_BINARY_DIR}/packaging/Tormelo.1.gz
    ${CMAKE_BINARY_DIR}/packaging/IP.1.gz
    ${CMAKE_BINARY_DIR}/packaging/Dorvex.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${SARVELO_DOC_DIR})

# IP and Dorvex need nothing around them: bin/ links to them. The launchers name
# the programs by absolute path, worked out at install time so that
# `cmake --install --prefix` and the package both get theirs. What is made here
# goes into the install manifest too, so that the uninstall removes it; like
# CMake's own entries, without DESTDIR.
install(CODE "
    set(prefix \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    foreach(program IP Dorvex)
        file(CREATE_LINK ../${SARVELO_PRIVATE_DIR}/\${program} \"\${prefix}/${CMAKE_INSTALL_BINDIR}/\${program}\" SYMBOLIC)
        message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_BINDIR}/\${program} -> ../${SARVELO_PRIVATE_DIR}/\${program}\")
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\")
    endforeach()
    set(SARVELO_BIN_DIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    foreach(launcher tormelo ip dorvex)
        configure_file(\"${CMAKE_SOURCE_DIR}/packaging/sarvelo-\${launcher}.desktop.in\"
            \"\${prefix}/${CMAKE_INSTALL_DATADIR}/applications/sarvelo-\${launcher}.desktop\" @ONLY)
        message(STATUS \"Installing: \${prefix}/${CMAKE_INSTALL_DATADIR}/applications/sarvelo-\${launcher}.desktop\")
        list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/sarvelo-\${launcher}.desktop\")
    endforeach()
")

# The conventional uninstall of a `cmake --install`: what the manifest lists.
add_custom_target(uninstall
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
            -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
    VERBATIM)
if(BUILD_TESTING AND SARVELO_BUILD_TESTS)
    add_test(NAME install_manifest
        COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                -DWORK=${CMAKE_BINARY_DIR}/install-manifest-check
                -P ${CMAKE_SOURCE_DIR}/cmake/check_install_manifest.cmake)
    add_test(NAME debian_packages
        COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
                -DWORK=${CMAKE_BINARY_DIR}/debian-packages-check
                -P ${CMAKE_SOURCE_DIR}/cmake/check_packages.cmake)
    set_tests_properties(debian_packages PROPERTIES TIMEOUT 600)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sarvelo)
set(CPACK_PACKAGE_VENDOR "Sarvelo")
set(CPACK_PACKAGE_CONTACT "Equipo Sarvelo <sarvelo@example.org>")
# Debian: a synopsis under 80 characters, description lines under 80 too.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control de riego: estación, consola remota y monitor serie")
set(CPACK_PACKAGE_DESCRIPTION "Tormelo riega hasta ocho cultivos desde cuatro pozos y cuenta las horas\n\
de riego; IP la vigila y la arranca o detiene por TCP; Dorvex muestra lo que\n\
la estación envía por la línea serie.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# The programs are what names no component (Unspecified).
set(CPACK_COMPONENTS_ALL Unspecified web mqtt)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME sarvelo)
set(CPACK_DEBIAN_WEB_PACKAGE_NAME sarvelo-web)
set(CPACK_DEBIAN_MQTT_PACKAGE_NAME sarvelo-mqtt)
set(CPACK_COMPONENT_WEB_DESCRIPTION "consola web de la estación de riego Sarvelo\n\
El módulo de Tormelo que sirve la consola web (--web-port) a los teléfonos\n\
de la granja.")
set(CPACK_COMPONENT_MQTT_DESCRIPTION "la estación de riego Sarvelo en el broker MQTT de la granja\n\
El módulo de Tormelo que la pone en el broker MQTT (--mqtt), con el\n\
descubrimiento de Home Assistant.")
# Each module is of one version of the programs.
set(CPACK_COMPONENT_WEB_DEPENDS Unspecified)
set(CPACK_COMPONENT_MQTT_DEPENDS Unspecified)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Loaded as plugins, so the library scan does not see them.
# libcap2-bin: setcap, for the post-install step. The modules' libraries are
# named too, though the library scan finds them in the modules.
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_DEPENDS "qt6-translations-l10n, libcap2-bin, libqt6serialport6, libsqlite3-0")
set(CPACK_DEBIAN_WEB_PACKAGE_DEPENDS "libqt6websockets6, libqrencode4")
set(CPACK_DEBIAN_MQTT_PACKAGE_DEPENDS "libmosquitto1")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_RECOMMENDS "fonts-liberation, fonts-dejavu-core")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_SUGGESTS "socat, sqlite3, sarvelo-web, sarvelo-mqtt")
# The post-install step lets the station listen on its port 1007 as a normal
# user; dpkg runs it as root, with the maintainer scripts' permissions kept as
# Debian wants them (0755).
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
