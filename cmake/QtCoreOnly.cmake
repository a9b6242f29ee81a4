# cmake -DBINARY=<program> -P QtCoreOnly.cmake
# Fails unless the program loads Qt Core and no other Qt library (Widgets, Gui, Help, ...).
find_program(LDD ldd REQUIRED)
execute_process(COMMAND ${LDD} ${BINARY} OUTPUT_VARIABLE loaded RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "ldd ${BINARY} failed: ${result}")
endif()
string(REGEX MATCHALL "libQt6[A-Za-z]+" qt "${loaded}")
list(REMOVE_DUPLICATES qt)
if(NOT qt STREQUAL "libQt6Core")
    message(FATAL_ERROR "${BINARY} loads ${qt}, not Qt Core alone:\n${loaded}")
endif()
