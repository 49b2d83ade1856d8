# The page that runs CLOCK in a browser: a static site in web/ of the build
# folder, with relative paths only, so that any static server can host it.
# Its drive C: and its download are this build's own CLOCK.EXE, manuals and
# clock.zip; the emulator's files come from node_modules (npm ci).

set(WEB_SITE_DIR ${CMAKE_BINARY_DIR}/web)
set(WEB_SOURCE_DIR ${CMAKE_SOURCE_DIR}/web)
set(EMULATORS_DIR ${CMAKE_SOURCE_DIR}/node_modules/emulators)

# index.html is written with README's words on CLOCK and its usage table,
# and make_page.py copies the scripts and style sheets it loads, directly or
# through one another: any of them may be among those, so all are
# dependencies, and a new one makes CMake look again.
file(GLOB WEB_PAGE_FILES CONFIGURE_DEPENDS ${WEB_SOURCE_DIR}/*.js ${WEB_SOURCE_DIR}/*.mjs ${WEB_SOURCE_DIR}/*.css)
set(WEB_DOS_FILES dosbox.conf START.BAT)
# START.BAT's program that moves DOS's date on at midnight.
set(MIDNIGHT_COM ${CMAKE_BINARY_DIR}/MIDNIGHT.COM)
if(NASM_EXECUTABLE)
    assemble_dos_program(midnight_com ${MIDNIGHT_COM} ${WEB_SOURCE_DIR}/midnight.asm)
endif()
# Only DOSBox-X's worker builds, with and without JavaScript Promise
# Integration (the page takes one by what the browser has): it runs no other
# engine and unpacks no bundle.
set(EMULATORS_FILES dist/emulators.js dist/wdosbox-x.js dist/wdosbox-x.wasm
                    dist/wdosbox-x-jspi.js dist/wdosbox-x-jspi.wasm)
# Its licence as LICENSE.txt, which a server types as text to show.
set(EMULATORS_LICENSE ${EMULATORS_DIR}/LICENSE)
set(EMULATORS_PACKAGE ${EMULATORS_DIR}/package.json)
set(WEB_DRIVE_C_FILES ${CLOCK_EXE} ${CLOCK_MANUALS})

set(web_sources ${WEB_SOURCE_DIR}/index.html ${WEB_PAGE_FILES} ${CMAKE_SOURCE_DIR}/README.md
                ${CMAKE_SOURCE_DIR}/tools/page/make_page.py ${EMULATORS_PACKAGE} ${EMULATORS_LICENSE}
                ${CMAKE_SOURCE_DIR}/tools/page/precompress.py ${CMAKE_SOURCE_DIR}/tools/page/make_service_worker.py)
# Which of the usual build's functions a sleep may unwind, for the worker.
set(EMULATORS_FRAMES_SOURCES ${EMULATORS_DIR}/dist/wdosbox-x.wasm ${EMULATORS_DIR}/dist/wdosbox-x.js.symbols)
list(APPEND web_sources ${EMULATORS_FRAMES_SOURCES} ${CMAKE_SOURCE_DIR}/tools/page/emulator_frames.py)
set(web_outputs ${WEB_SITE_DIR}/index.html ${WEB_SITE_DIR}/emulators/LICENSE.txt ${WEB_SITE_DIR}/service-worker.js
                ${WEB_SITE_DIR}/emulators/wdosbox-x.frames.js)
set(web_copies)
# Files copied into a folder of the site, by their own names.
function(add_site_files folder)
    foreach(file ${ARGN})
        get_filename_component(name ${file} NAME)
        list(APPEND web_sources ${file})
        list(APPEND web_outputs ${WEB_SITE_DIR}/${folder}/${name})
        list(APPEND web_copies COMMAND ${CMAKE_COMMAND} -E copy ${file} ${WEB_SITE_DIR}/${folder}/)
    endforeach()
    set(web_sources ${web_sources} PARENT_SCOPE)
    set(web_outputs ${web_outputs} PARENT_SCOPE)
    set(web_copies ${web_copies} PARENT_SCOPE)
endfunction()
list(TRANSFORM WEB_DOS_FILES PREPEND ${WEB_SOURCE_DIR}/)
list(TRANSFORM EMULATORS_FILES PREPEND ${EMULATORS_DIR}/)
add_site_files(. ${CLOCK_ZIP})
add_site_files(dos ${WEB_DOS_FILES} ${MIDNIGHT_COM})
add_site_files(emulators ${EMULATORS_FILES})
add_site_files(c ${WEB_DRIVE_C_FILES})

# Copies compressed with gzip, and with brotli where Debian's brotli is
# installed, beside the files they make smaller; the cache keeps them across
# builds.
find_program(BROTLI_EXECUTABLE brotli)
if(BROTLI_EXECUTABLE)
    set(precompress_tools --brotli ${BROTLI_EXECUTABLE})
else()
    set(precompress_tools)
    message(WARNING "brotli not found: the page gets gzip copies only (tools/install-deps.sh web installs it)")
endif()

# zopfli's gzip copies are smaller, for a browser that takes no brotli.
find_program(ZOPFLI_EXECUTABLE zopfli)
if(ZOPFLI_EXECUTABLE)
    list(APPEND precompress_tools --zopfli ${ZOPFLI_EXECUTABLE})
else()
    message(WARNING "zopfli not found: the page's gzip copies are larger (tools/install-deps.sh web installs it)")
endif()

# Made afresh each time, so that nothing a former build copied stays.
add_custom_command(
    OUTPUT ${web_outputs}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${WEB_SITE_DIR}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_SITE_DIR}/dos ${WEB_SITE_DIR}/emulators ${WEB_SITE_DIR}/c
    COMMAND ${CLOCK_PYTHON} ${CMAKE_SOURCE_DIR}/tools/page/make_page.py
            ${CMAKE_SOURCE_DIR}/README.md ${EMULATORS_PACKAGE} ${WEB_SOURCE_DIR}/index.html ${WEB_SITE_DIR}/index.html
    ${web_copies}
    COMMAND ${CMAKE_COMMAND} -E copy ${EMULATORS_LICENSE} ${WEB_SITE_DIR}/emulators/LICENSE.txt
    COMMAND ${CLOCK_PYTHON} ${CMAKE_SOURCE_DIR}/tools/page/emulator_frames.py
            ${EMULATORS_FRAMES_SOURCES} ${WEB_SITE_DIR}/emulators/wdosbox-x.frames.js
    # The service worker names its release by the hashes of all the files,
    # the frames just written among them.
    COMMAND ${CLOCK_PYTHON} ${CMAKE_SOURCE_DIR}/tools/page/make_service_worker.py
            ${WEB_SOURCE_DIR}/service-worker.js ${WEB_SITE_DIR}
    COMMAND ${CLOCK_PYTHON} ${CMAKE_SOURCE_DIR}/tools/page/precompress.py
            ${WEB_SITE_DIR} ${CMAKE_BINARY_DIR}/web-compressed ${precompress_tools}
    DEPENDS ${web_sources}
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
if(NASM_EXECUTABLE)
    add_dependencies(clock_web midnight_com)
endif()

if(CLOCK_TESTS)
    # The server against a scratch site, the page's words on the emulator
    # from package metadata of several shapes, and the emulator's worker
    # clock against a stand-in for DOSBox-X's loop.
    add_test(NAME web.server COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/web/test_web_server.py)
    add_test(NAME web.make_page COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/web/test_make_page.py)
    # The service worker with the messages it shares with the page written in.
    add_test(NAME web.make_service_worker
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/web/test_make_service_worker.py)
    find_program(NODE_EXECUTABLE node)
    add_test(NAME web.emulator_clock COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/web/test_emulator_clock.js)
    # The worker's sleep: a wait at the idle prompt, none while catching up.
    add_test(NAME web.worker_sleep COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/web/test_worker_sleep.js)
    # The rows of a frame the page draws afresh.
    add_test(NAME web.changed_rows COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/web/test_changed_rows.js)
    set_tests_properties(web.server web.make_page web.make_service_worker web.emulator_clock web.worker_sleep web.changed_rows
        PROPERTIES LABELS web TIMEOUT 60)
    # The usual build's functions a sleep may unwind, read from its WebAssembly.
    add_test(NAME web.emulator_frames COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/web/test_emulator_frames.py)
    set_tests_properties(web.emulator_frames PROPERTIES LABELS web TIMEOUT 60
        ENVIRONMENT CLOCK_WEB_SITE=${WEB_SITE_DIR}
        REQUIRED_FILES ${WEB_SITE_DIR}/emulators/wdosbox-x.frames.js)
endif()
