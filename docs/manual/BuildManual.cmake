# Builds one manual: SOURCE (pages, pictures, NAME.qhp) and STYLE become the plain pages in
# OUT/NAME/ and, staged in STAGE, the compiled OUT/NAME.qch.
file(REMOVE_RECURSE ${STAGE} ${OUT}/${NAME})
file(COPY ${SOURCE}/ ${STYLE} DESTINATION ${STAGE})
file(COPY ${SOURCE}/ ${STYLE} DESTINATION ${OUT}/${NAME} PATTERN "*.qhp" EXCLUDE)
# The browser needs the navigation bar at the top of each page; the help window has its own
# contents, and there the bar would make every page match a search for any page's name.
file(GLOB pages ${STAGE}/*.html)
foreach(page IN LISTS pages)
    file(READ ${page} text)
    string(REGEX REPLACE "<p class=\"nav\">[^\n]*</p>\n" "" text "${text}")
    file(WRITE ${page} "${text}")
endforeach()
execute_process(COMMAND ${GENERATOR} ${STAGE}/${NAME}.qhp -o ${STAGE}/${NAME}.qch
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "qhelpgenerator failed for ${NAME}:\n${output}")
endif()
# The finished file replaces the old one in one step, so a running program never reads half.
file(RENAME ${STAGE}/${NAME}.qch ${OUT}/${NAME}.qch.new)
file(RENAME ${OUT}/${NAME}.qch.new ${OUT}/${NAME}.qch)
