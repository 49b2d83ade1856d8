# The browser page in Debian's headless Chromium, driven by playwright-core
# from node_modules: DOS boots, the clock keeps time, a typed rejection shows
# its Cyrillic message and no request leaves 127.0.0.1.

find_program(NODE_EXECUTABLE node)
find_program(CHROMIUM_EXECUTABLE chromium)
# Registered either way, so that a machine without them fails the test
# rather than passing by leaving it out.
foreach(tool NODE_EXECUTABLE CHROMIUM_EXECUTABLE)
    if(NOT ${tool})
        message(WARNING "${tool} not found: the browser test will fail (tools/install-deps.sh test installs it)")
        string(REPLACE "_EXECUTABLE" "" name ${tool})
        string(TOLOWER ${name} name)
        set(${tool} ${name})
    endif()
endforeach()

add_test(NAME browser.page
    COMMAND ${DOSBOX_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/browser/test_page.py
            --site ${WEB_SITE_DIR} --snap ${SNAP_COM} --out ${CMAKE_BINARY_DIR}/browser
            --chromium ${CHROMIUM_EXECUTABLE} --node ${NODE_EXECUTABLE})
# About 20 s; the timeout is for a page that never boots.
set_tests_properties(browser.page PROPERTIES
    LABELS browser
    TIMEOUT 300
    REQUIRED_FILES "${WEB_SITE_DIR}/index.html;${SNAP_COM}")

# How the page takes keys (tests/browser/test_keys.py says what each
# scenario shows); each about 15 s. Phone emulation is Chromium's.
foreach(scenario phone more altgr shortcuts)
    add_test(NAME browser.chromium.${scenario}
        COMMAND ${DOSBOX_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/browser/test_keys.py ${scenario}
                --site ${WEB_SITE_DIR} --snap ${SNAP_COM} --out ${CMAKE_BINARY_DIR}/browser-keys/${scenario}
                --chromium ${CHROMIUM_EXECUTABLE} --node ${NODE_EXECUTABLE})
    set_tests_properties(browser.chromium.${scenario} PROPERTIES
        LABELS browser
        TIMEOUT 300
        REQUIRED_FILES "${WEB_SITE_DIR}/index.html;${SNAP_COM}")
endforeach()
