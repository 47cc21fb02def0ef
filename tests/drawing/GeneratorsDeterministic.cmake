# Runs both artwork generators twice into separate folders and fails unless every output is byte-identical.
foreach(run a b)
    file(REMOVE_RECURSE ${WORK}/${run})
    file(MAKE_DIRECTORY ${WORK}/${run})
    execute_process(COMMAND ${PYTHON} ${SOURCE}/scripts/artwork/make_fonts.py --inter ${INTER}
                            --symbols ${SOURCE}/resources/artwork/symbols --out ${WORK}/${run}
                    RESULT_VARIABLE fonts_rc)
    execute_process(COMMAND ${PYTHON} ${SOURCE}/scripts/artwork/make_drawing.py --inter ${INTER}
                            --artwork ${SOURCE}/resources/artwork --out ${WORK}/${run}
                            --arabic ${ARABIC} --cjk ${CJK} --hb-shape ${HB_SHAPE}
                    RESULT_VARIABLE drawing_rc)
    if(NOT fonts_rc EQUAL 0 OR NOT drawing_rc EQUAL 0)
        message(FATAL_ERROR "a generator failed (fonts ${fonts_rc}, drawing ${drawing_rc})")
    endif()
endforeach()
foreach(name QrvNumbersCompressed.ttf PluginSymbols.otf CustomEmbedFont.ttf KDDrawing.json.gz 0417_i18n.gz)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a/${name} ${WORK}/b/${name}
                    RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
        message(FATAL_ERROR "${name} differs between two runs")
    endif()
endforeach()
