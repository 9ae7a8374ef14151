# Installs the build into a throw-away root and checks that each file lands where desktops,
# man and the MIME database look for it, and that the menu entry is valid.
file(REMOVE_RECURSE ${ROOT})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${ROOT}/usr --strip
    RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "install failed: ${status}")
endif()
set(expected
    usr/bin/adif2trovak-cli
    usr/share/man/man1/adif2trovak.1.gz
    usr/share/man/man1/adif2trovak-cli.1.gz
    usr/share/mime/packages/adif2trovak.xml
    usr/lib/systemd/user/adif2trovak-watch@.service
    usr/share/doc/adif2trovak/copyright
    usr/share/doc/adif2trovak/changelog.gz
    usr/share/bash-completion/completions/adif2trovak-cli
    usr/share/zsh/vendor-completions/_adif2trovak-cli
    usr/share/fish/vendor_completions.d/adif2trovak-cli.fish)
if(GUI)
    list(APPEND expected
        usr/bin/adif2trovak
        usr/share/applications/adif2trovak.desktop
        usr/share/icons/hicolor/scalable/apps/adif2trovak.svg
        usr/share/icons/hicolor/scalable/mimetypes/text-x-adif.svg
        usr/share/metainfo/org.example.adif2trovak.metainfo.xml)
    foreach(size 16 32 48 64 128 256)
        list(APPEND expected usr/share/icons/hicolor/${size}x${size}/apps/adif2trovak.png
                             usr/share/icons/hicolor/${size}x${size}/mimetypes/text-x-adif.png)
    endforeach()
endif()
foreach(file ${expected})
    if(NOT EXISTS ${ROOT}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
if(GUI)
    execute_process(COMMAND desktop-file-validate
        ${ROOT}/usr/share/applications/adif2trovak.desktop RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "desktop-file-validate rejects the menu entry")
    endif()
endif()
file(REMOVE_RECURSE ${ROOT})
