# The browser page in three engines, Debian's chromium (playwright-core),
# firefox-esr (puppeteer-core over WebDriver BiDi) and WebKitGTK (its
# WebKitWebDriver, under an Xvfb of the test's own), all through one driver
# and one judge: DOS boots, the clock keeps time, a typed rejection shows its
# Cyrillic message, no request leaves 127.0.0.1 and the page reports no
# error.

find_program(NODE_EXECUTABLE node)
if(NOT NODE_EXECUTABLE)
    message(WARNING "node not found: the browser tests will fail (tools/install-deps.sh test installs it)")
    set(NODE_EXECUTABLE node)
endif()
# Registered either way, so that a machine without a browser fails its test
# rather than passing by leaving it out: the driver, given the bare name,
# says in one line that it is not installed.
foreach(engine_program chromium:chromium firefox:firefox-esr webkit:WebKitWebDriver)
    string(REPLACE ":" ";" engine_program ${engine_program})
    list(GET engine_program 0 engine)
    list(GET engine_program 1 program)
    find_program(BROWSER_${engine} ${program})
    set(executable ${BROWSER_${engine}})
    if(NOT executable)
        message(WARNING "${program} not found: browser.${engine}.page will fail "
                        "(tools/install-deps.sh test installs it)")
        set(executable ${program})
    endif()
    add_test(NAME browser.${engine}.page
        COMMAND ${DOSBOX_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/browser/test_page.py --engine ${engine}
                --site ${WEB_SITE_DIR} --snap ${SNAP_COM} --out ${CMAKE_BINARY_DIR}/browser/${engine}
                --executable ${executable} --node ${NODE_EXECUTABLE})
    # About 20 s; the timeout is for a page that never boots.
    set_tests_properties(browser.${engine}.page PROPERTIES
        LABELS browser
        TIMEOUT 300
        REQUIRED_FILES "${WEB_SITE_DIR}/index.html;${SNAP_COM}")
endforeach()

# How the page takes keys (tests/browser/test_keys.py says what each
# scenario shows), in every engine; each about 15 s. The phone and the
# desktop's pixel scale are Chromium's alone: only it emulates them. MORE is not tried in WebKit: the
# DOSBox-X build it runs (it has no JavaScript Promise Integration) stops
# with "unreachable" as soon as MORE waits for a key, in Chromium too.
foreach(engine chromium firefox webkit)
    set(scenarios altgr shortcuts)
    if(engine STREQUAL "chromium")
        list(APPEND scenarios more phone screen)
    elseif(engine STREQUAL "firefox")
        list(APPEND scenarios more)
    endif()
    # Without one found, the test names Debian's program, which its driver
    # then says is not installed.
    set(executable)
    if(BROWSER_${engine})
        set(executable --executable ${BROWSER_${engine}})
    endif()
    foreach(scenario ${scenarios})
        add_test(NAME browser.${engine}.${scenario}
            COMMAND ${DOSBOX_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/browser/test_keys.py ${scenario}
                    --engine ${engine} --site ${WEB_SITE_DIR} --snap ${SNAP_COM}
                    --out ${CMAKE_BINARY_DIR}/browser/${engine}-${scenario}
                    ${executable} --node ${NODE_EXECUTABLE})
        set_tests_properties(browser.${engine}.${scenario} PROPERTIES
            LABELS browser
            TIMEOUT 300
            REQUIRED_FILES "${WEB_SITE_DIR}/index.html;${SNAP_COM}")
    endforeach()
endforeach()
