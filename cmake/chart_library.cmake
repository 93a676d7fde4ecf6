# The charting library of velmora-report: uPlot, a small canvas library made for time series, which draws a
# few hundred thousand points at once. It is installed from the npm registry into the build tree when the
# build is configured (the repository never holds a copy), and embedded into the program when it is built:
# the report it writes opens offline, with no server and nothing fetched.
set(VELMORA_UPLOT_VERSION 1.6.32)
set(velmora_npm_prefix ${PROJECT_BINARY_DIR}/npm)
set(VELMORA_UPLOT_DIR ${velmora_npm_prefix}/node_modules/uplot)

set(installed "")
if(EXISTS ${VELMORA_UPLOT_DIR}/package.json)
  file(READ ${VELMORA_UPLOT_DIR}/package.json package)
  string(JSON installed GET "${package}" version)
endif()
if(NOT installed STREQUAL VELMORA_UPLOT_VERSION)
  find_program(VELMORA_NPM npm)
  if(NOT VELMORA_NPM)
    message(FATAL_ERROR "velmora-report embeds uPlot ${VELMORA_UPLOT_VERSION} from the npm registry, and npm "
                        "is not installed (scripts/setup installs it)")
  endif()
  message(STATUS "Installing uPlot ${VELMORA_UPLOT_VERSION} from the npm registry into ${velmora_npm_prefix}")
  file(MAKE_DIRECTORY ${velmora_npm_prefix})
  execute_process(
    COMMAND ${VELMORA_NPM} install --no-audit --no-fund --no-save --ignore-scripts --prefix ${velmora_npm_prefix}
            uplot@${VELMORA_UPLOT_VERSION}
    RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
  if(failed OR NOT EXISTS ${VELMORA_UPLOT_DIR}/dist/uPlot.iife.min.js)
    message(FATAL_ERROR "npm could not install uplot@${VELMORA_UPLOT_VERSION}: ${said}")
  endif()
endif()

# velmora_embed_chart_library(<out .cc>): the source that holds uPlot's script, style and licence.
function(velmora_embed_chart_library out)
  set(inputs ${VELMORA_UPLOT_DIR}/dist/uPlot.iife.min.js ${VELMORA_UPLOT_DIR}/dist/uPlot.min.css
             ${VELMORA_UPLOT_DIR}/LICENSE)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DSCRIPT=${VELMORA_UPLOT_DIR}/dist/uPlot.iife.min.js
            -DSTYLE=${VELMORA_UPLOT_DIR}/dist/uPlot.min.css -DLICENCE=${VELMORA_UPLOT_DIR}/LICENSE
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_chart_library.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/embed_chart_library.cmake
    COMMENT "Embedding uPlot ${VELMORA_UPLOT_VERSION} into velmora-report" VERBATIM)
endfunction()
