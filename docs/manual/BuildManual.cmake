# Builds one manual: SOURCE (pages, pictures, NAME.qhp) and STYLE are staged in STAGE, compiled
# into OUT/NAME.qch, and the plain pages go to OUT/NAME/.
file(REMOVE_RECURSE ${STAGE})
file(COPY ${SOURCE}/ DESTINATION ${STAGE})
file(COPY ${STYLE} DESTINATION ${STAGE})
execute_process(COMMAND ${GENERATOR} ${STAGE}/${NAME}.qhp -o ${STAGE}/${NAME}.qch
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "qhelpgenerator failed for ${NAME}:\n${output}")
endif()
# The finished file replaces the old one in one step, so a running program never reads half.
file(RENAME ${STAGE}/${NAME}.qch ${OUT}/${NAME}.qch.new)
file(RENAME ${OUT}/${NAME}.qch.new ${OUT}/${NAME}.qch)
file(REMOVE ${STAGE}/${NAME}.qhp)
file(REMOVE_RECURSE ${OUT}/${NAME})
file(COPY ${STAGE}/ DESTINATION ${OUT}/${NAME})
