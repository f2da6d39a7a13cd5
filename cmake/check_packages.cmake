# SPDX-License-Identifier: GPL-3.0-or-later
# The three Debian packages, made by CPack from the build: each module in its
# own package with its own libraries, and nothing of either in the programs'.
# cmake -DBUILD_DIR=build -DWORK=folder -P check_packages.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND cpack --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cpack falló:\n${output}")
endif()

# package: its module in lib/sarvelo (- for none), libraries it must and must
# not name
set(checks
    "sarvelo|-|libsqlite3-0,libqt6serialport6|libmosquitto1,libqrencode4,libqt6websockets6,libqt6sql6"
    "sarvelo-web|tormelo_web.so|libqrencode4,libqt6websockets6,sarvelo (= |libmosquitto1,libsqlite3,libqt6sql6"
    "sarvelo-mqtt|tormelo_mqtt.so|libmosquitto1,sarvelo (= |libqrencode4,libqt6websockets6,libsqlite3,libqt6sql6")
foreach(check IN LISTS checks)
    string(REPLACE "|" ";" fields "${check}")
    list(GET fields 0 package)
    list(GET fields 1 module)
    list(GET fields 2 wanted)
    list(GET fields 3 unwanted)
    string(REPLACE "," ";" wanted "${wanted}")
    string(REPLACE "," ";" unwanted "${unwanted}")
    file(GLOB deb ${WORK}/${package}_*.deb)
    if(NOT deb)
        message(FATAL_ERROR "Falta el paquete ${package}:\n${output}")
    endif()
    execute_process(COMMAND dpkg-deb -f ${deb} Depends OUTPUT_VARIABLE depends)
    execute_process(COMMAND dpkg-deb -c ${deb} OUTPUT_VARIABLE contents)
    foreach(library IN LISTS wanted)
        string(FIND "${depends}" "${library}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${package} no depende de ${library}: ${depends}")
        endif()
    endforeach()
    foreach(library IN LISTS unwanted)
        string(FIND "${depends}" "${library}" at)
        if(NOT at EQUAL -1)
            message(FATAL_ERROR "${package} depende de ${library}, que no necesita: ${depends}")
        endif()
    endforeach()
    string(REGEX MATCHALL "usr/lib/sarvelo/[a-z_]+\\.so" modules "${contents}")
    set(expected "usr/lib/sarvelo/${module}")
    if(module STREQUAL "-")
        set(expected "")
    endif()
    if(NOT modules STREQUAL expected)
        message(FATAL_ERROR "${package} lleva ${modules}, no solo ${module}")
    endif()
    string(FIND "${contents}" "usr/share/doc/${package}/copyright" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${package} no lleva usr/share/doc/${package}/copyright")
    endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
