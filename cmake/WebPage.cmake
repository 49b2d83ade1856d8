# The page that runs CLOCK in a browser: a static site in web/ of the build
# folder, with relative paths only, so that any static server can host it.
# Its drive C: and its download are this build's own CLOCK.EXE, manuals and
# clock.zip; the emulator's files come from node_modules (npm ci).

set(WEB_SITE_DIR ${CMAKE_BINARY_DIR}/web)
set(WEB_SOURCE_DIR ${CMAKE_SOURCE_DIR}/web)
set(EMULATORS_DIR ${CMAKE_SOURCE_DIR}/node_modules/emulators)

# index.html is written with README's words on CLOCK and its usage table.
set(WEB_PAGE_FILES clock-page.js keys.js clock-page.css)
set(WEB_DOS_FILES dosbox.conf START.BAT)
# Only DOSBox-X's worker build: the page runs no other engine and unpacks
# no bundle.
set(EMULATORS_FILES dist/emulators.js dist/wdosbox-x.js dist/wdosbox-x.wasm LICENSE)
set(WEB_DRIVE_C_FILES ${CLOCK_EXE} ${CLOCK_MANUALS})

set(web_sources ${WEB_SOURCE_DIR}/index.html ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/tools/make_page.py)
set(web_outputs ${WEB_SITE_DIR}/index.html ${WEB_SITE_DIR}/clock.zip)
set(web_copies)
foreach(file ${WEB_PAGE_FILES})
    list(APPEND web_sources ${WEB_SOURCE_DIR}/${file})
    list(APPEND web_outputs ${WEB_SITE_DIR}/${file})
endforeach()
foreach(file ${WEB_DOS_FILES})
    list(APPEND web_sources ${WEB_SOURCE_DIR}/${file})
    list(APPEND web_outputs ${WEB_SITE_DIR}/dos/${file})
    list(APPEND web_copies COMMAND ${CMAKE_COMMAND} -E copy ${WEB_SOURCE_DIR}/${file} ${WEB_SITE_DIR}/dos/)
endforeach()
foreach(file ${EMULATORS_FILES})
    get_filename_component(name ${file} NAME)
    list(APPEND web_sources ${EMULATORS_DIR}/${file})
    list(APPEND web_outputs ${WEB_SITE_DIR}/emulators/${name})
    list(APPEND web_copies COMMAND ${CMAKE_COMMAND} -E copy ${EMULATORS_DIR}/${file} ${WEB_SITE_DIR}/emulators/)
endforeach()
foreach(file ${WEB_DRIVE_C_FILES})
    get_filename_component(name ${file} NAME)
    list(APPEND web_outputs ${WEB_SITE_DIR}/c/${name})
    list(APPEND web_copies COMMAND ${CMAKE_COMMAND} -E copy ${file} ${WEB_SITE_DIR}/c/)
endforeach()
list(TRANSFORM WEB_PAGE_FILES PREPEND ${WEB_SOURCE_DIR}/ OUTPUT_VARIABLE web_page_sources)

# Made afresh each time, so that nothing a former build copied stays.
add_custom_command(
    OUTPUT ${web_outputs}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${WEB_SITE_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_SITE_DIR}/dos ${WEB_SITE_DIR}/emulators ${WEB_SITE_DIR}/c
    COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tools/make_page.py
            ${CMAKE_SOURCE_DIR}/README.md ${WEB_SOURCE_DIR}/index.html ${WEB_SITE_DIR}/index.html
    COMMAND ${CMAKE_COMMAND} -E copy ${web_page_sources} ${WEB_SITE_DIR}/
    ${web_copies}
    COMMAND ${CMAKE_COMMAND} -E copy ${CLOCK_ZIP} ${WEB_SITE_DIR}/
    DEPENDS ${web_sources} ${WEB_DRIVE_C_FILES} ${CLOCK_ZIP}
    COMMENT "Assembling the browser page in ${WEB_SITE_DIR}")

# Without node_modules the page is not built by default: tools/run-clock.sh
# needs no npm. The browser test then fails on the missing page.
if(EXISTS ${EMULATORS_DIR}/dist/emulators.js)
    add_custom_target(clock_web ALL DEPENDS ${web_outputs})
else()
    add_custom_target(clock_web DEPENDS ${web_outputs})
    if(CLOCK_TESTS)
        message(WARNING "${EMULATORS_DIR} is missing: the browser page is not built and its test will fail "
                        "(tools/install-deps.sh web runs npm ci)")
    endif()
endif()
add_dependencies(clock_web clock_zip)
