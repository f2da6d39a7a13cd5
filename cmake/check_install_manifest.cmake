# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DBUILD_DIR=build -DWORK=folder -P cmake/check_install_manifest.cmake
#
# Installs the build as the package does (DESTDIR, prefix /usr) into WORK and
# checks that the install manifest lists exactly the files and links that
# arrived, and that the uninstall removes them all and the package's folders.
# The component install writes its own manifest, so an operator's
# install_manifest.txt and other tests' installs are left alone.
cmake_minimum_required(VERSION 3.22)
foreach(required BUILD_DIR WORK)
    if(NOT ${required})
        message(FATAL_ERROR "hace falta -D${required}=...")
    endif()
endforeach()
set(root "${WORK}/root")
file(REMOVE_RECURSE "${WORK}")
# The programs (Unspecified) and each module (web, mqtt), as their three
# packages install them; one manifest of all.
set(manifest "${WORK}/install_manifest.txt")
set(ENV{DESTDIR} "${root}")
foreach(component Unspecified web mqtt)
    file(REMOVE "${BUILD_DIR}/install_manifest_${component}.txt")
    execute_process(
        COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr --component ${component}
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "cmake --install falló (${status}):\n${output}")
    endif()
    file(READ "${BUILD_DIR}/install_manifest_${component}.txt" part)
    file(APPEND "${manifest}" "${part}\n")
endforeach()

# GLOB_RECURSE lists links as files and does not walk into linked folders.
file(GLOB_RECURSE arrived LIST_DIRECTORIES false "${root}/*")
file(STRINGS "${manifest}" entries)
set(listed)
foreach(entry IN LISTS entries)
    list(APPEND listed "${root}${entry}")
endforeach()
list(SORT arrived)
list(SORT listed)
list(REMOVE_DUPLICATES listed)
set(unlisted ${arrived})
list(REMOVE_ITEM unlisted ${listed})
set(missing ${listed})
list(REMOVE_ITEM missing ${arrived})
if(unlisted OR missing)
    list(JOIN unlisted "\n  " unlisted)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "El manifiesto no coincide con lo instalado.\n"
        "Instalado y no listado:\n  ${unlisted}\nListado y no instalado:\n  ${missing}")
endif()
foreach(expected usr/bin/Tormelo usr/bin/IP usr/bin/Dorvex usr/lib/sarvelo/Tormelo
        usr/lib/sarvelo/tormelo_web.so usr/lib/sarvelo/tormelo_mqtt.so
        usr/share/applications/sarvelo-tormelo.desktop usr/share/man/man1/Tormelo.1.gz
        usr/share/doc/sarvelo/copyright usr/share/doc/sarvelo/changelog.gz)
    if(NOT "${root}/${expected}" IN_LIST listed)
        message(FATAL_ERROR "Falta en el manifiesto: ${expected}")
    endif()
endforeach()

execute_process(
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${manifest} -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "La desinstalación falló (${status}):\n${output}")
endif()
file(GLOB_RECURSE left LIST_DIRECTORIES true "${root}/*")
list(FILTER left INCLUDE REGEX "(/sarvelo(/|$))|[^/]$")
set(left_behind)
foreach(path IN LISTS left)
    if(NOT IS_DIRECTORY "${path}" OR IS_SYMLINK "${path}" OR path MATCHES "/sarvelo$")
        list(APPEND left_behind "${path}")
    endif()
endforeach()
if(left_behind)
    list(JOIN left_behind "\n  " left_behind)
    message(FATAL_ERROR "La desinstalación dejó:\n  ${left_behind}")
endif()
file(REMOVE_RECURSE "${WORK}")
file(REMOVE "${manifest}")
