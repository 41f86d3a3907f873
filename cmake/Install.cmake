# The install step: a complete program folder, and the Debian package made
# from it by CPack.
#
# Windows (install prefix = the program folder):
#   vellaro.exe, vellaro-convert.exe, the Qt plug-ins, DLLs and translations
#   (MSVC: Qt's own deployment script; mingw-w64: see below; translations/qtbase_ko.qm gives Qt's own
#   dialog texts in Korean), the DLLs of GDAL, GEOS, PROJ, ICU and what they use,
#   share/proj (proj.db) and share/gdal, found relative to the executable at start.
#   help.txt and sigungu_code.txt are made on first start; osmosis-0.48.3\ and
#   java8\ are added by hand for the Osmosis engine (README, "Windows").
# Linux (prefix /usr):
#   lib/vellaro/   the program folder: both programs, the marker that sends
#                  their writable files to the per-user data folder, and
#                  osmosis-0.48.3/ and java8/ laid out over Debian's packages
#   bin/vellaro, bin/vellaro-convert   links into lib/vellaro
#   share/applications/vellaro.desktop, share/icons/hicolor/*/apps/vellaro.{png,svg}
#   share/man/man1/vellaro.1.gz, vellaro-convert.1.gz  (Korean, English NAME lines)
#   share/doc/vellaro/README.md, copyright, changelog.gz
# Links are relative, so that the tree holds in any root it is unpacked into.

# Who answers for the package: its control file and its changelog.
set(VELLARO_MAINTAINER "Vellaro <contact@${MAKER_WEB_ADDRESS}>")

if(WIN32)
  set(VELLARO_INSTALL_DIR .)
else()
  set(VELLARO_INSTALL_DIR lib/vellaro)
endif()

if(WIN32 AND CMAKE_CROSSCOMPILING)
  # Cross-built with mingw-w64 (scripts/windows-package.sh): CMake takes no
  # runtime dependency set when cross-compiling and this Qt has no deployment
  # tool for Windows, so the script adds the DLLs the programs and the plug-in
  # import (read from their import tables) after this step.
  install(TARGETS vellaro vellaro-convert RUNTIME DESTINATION .)
  get_target_property(VELLARO_QWINDOWS Qt6::QWindowsIntegrationPlugin IMPORTED_LOCATION_RELEASE)
  install(FILES ${VELLARO_QWINDOWS} DESTINATION platforms)
  if(TARGET Qt6::QWindowsVistaStylePlugin) # the native look of the widgets
    get_target_property(VELLARO_VISTA_STYLE Qt6::QWindowsVistaStylePlugin IMPORTED_LOCATION_RELEASE)
    install(FILES ${VELLARO_VISTA_STYLE} DESTINATION styles)
  endif()
  set(VELLARO_PROJ_DATA "" CACHE PATH "Folder holding PROJ's proj.db")
  set(VELLARO_GDAL_DATA "" CACHE PATH "Folder holding GDAL's data files")
  set(VELLARO_QT_TRANSLATIONS /usr/share/qt6/translations CACHE PATH
      "Folder holding Qt's translations (qtbase_ko.qm)")
  install(FILES ${VELLARO_PROJ_DATA}/proj.db DESTINATION share/proj)
  install(DIRECTORY ${VELLARO_GDAL_DATA}/ DESTINATION share/gdal)
  install(FILES ${VELLARO_QT_TRANSLATIONS}/qtbase_ko.qm DESTINATION translations)
  install(FILES ${CMAKE_SOURCE_DIR}/runtime/theme/vellaro-theme.xml DESTINATION theme)
elseif(WIN32)
  install(TARGETS vellaro vellaro-convert RUNTIME DESTINATION ${VELLARO_INSTALL_DIR}
          RUNTIME_DEPENDENCY_SET vellaro_runtime_libraries)
  qt_generate_deploy_app_script(TARGET vellaro OUTPUT_SCRIPT VELLARO_QT_DEPLOY
                                NO_UNSUPPORTED_PLATFORM_ERROR)
  install(SCRIPT ${VELLARO_QT_DEPLOY})
  # GDAL, GEOS, PROJ, ICU and what they need, from the package manager's bin
  # folder (vcpkg: <installed>/<triplet>/bin); Windows's own DLLs stay out.
  set(VELLARO_DLL_DIRS "" CACHE PATH "Folders holding the DLLs of GDAL, GEOS, PROJ and ICU")
  if(NOT VELLARO_DLL_DIRS AND DEFINED VCPKG_INSTALLED_DIR)
    set(VELLARO_DLL_DIRS "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin")
  endif()
  install(RUNTIME_DEPENDENCY_SET vellaro_runtime_libraries DESTINATION .
          DIRECTORIES ${VELLARO_DLL_DIRS}
          PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-" "^Qt6"
          POST_EXCLUDE_REGEXES "[/\\\\][Ss]ystem32[/\\\\]" "[/\\\\][Ww]indows[/\\\\]")
  # PROJ's database and GDAL's data, beside the program (see use_bundled_data).
  set(VELLARO_PROJ_DATA "" CACHE PATH "Folder holding PROJ's proj.db")
  set(VELLARO_GDAL_DATA "" CACHE PATH "Folder holding GDAL's data files")
  if(NOT VELLARO_PROJ_DATA AND DEFINED VCPKG_INSTALLED_DIR)
    set(VELLARO_PROJ_DATA "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/share/proj")
    set(VELLARO_GDAL_DATA "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/share/gdal")
  endif()
  install(DIRECTORY ${VELLARO_PROJ_DATA}/ DESTINATION share/proj
          FILES_MATCHING PATTERN "*.db" PATTERN "*.ini" PATTERN "*.json")
  install(DIRECTORY ${VELLARO_GDAL_DATA}/ DESTINATION share/gdal)
  install(FILES ${CMAKE_SOURCE_DIR}/runtime/theme/vellaro-theme.xml
          DESTINATION ${VELLARO_INSTALL_DIR}/theme)
else()
  install(TARGETS vellaro vellaro-convert RUNTIME DESTINATION ${VELLARO_INSTALL_DIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/vellaro-installed DESTINATION ${VELLARO_INSTALL_DIR})
  # The render theme shipped with the maps (the map view draws parcel maps with it).
  install(FILES ${CMAKE_SOURCE_DIR}/runtime/theme/vellaro-theme.xml
          DESTINATION ${VELLARO_INSTALL_DIR}/theme)
  # Osmosis with the map-writer plugin, as laid out for the build; its link to
  # Debian's class loader is made below, relative.
  install(DIRECTORY ${VELLARO_BASE_DIR}/osmosis-0.48.3 DESTINATION ${VELLARO_INSTALL_DIR}
          USE_SOURCE_PERMISSIONS PATTERN plexus-classworlds.jar EXCLUDE)
  install(CODE "
    set(dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(program_dir \"\${dest}/${VELLARO_INSTALL_DIR}\")
    file(MAKE_DIRECTORY \"\${program_dir}/java8/bin\" \"\${dest}/bin\")
    # The system's default Java runtime, whichever version that is, and
    # Debian's class loader of Osmosis (both under /usr, as the program folder).
    file(CREATE_LINK ../../../jvm/default-java/bin/java \"\${program_dir}/java8/bin/java\" SYMBOLIC)
    file(CREATE_LINK ../../../../../share/java/plexus-classworlds.jar
         \"\${program_dir}/osmosis-0.48.3/lib/default/plexus-classworlds.jar\" SYMBOLIC)
    foreach(program vellaro vellaro-convert)
      file(CREATE_LINK ../${VELLARO_INSTALL_DIR}/\${program} \"\${dest}/bin/\${program}\" SYMBOLIC)
    endforeach()")
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/vellaro.desktop DESTINATION share/applications)
  file(GLOB icons ${CMAKE_SOURCE_DIR}/packaging/icons/vellaro-*.png)
  foreach(png ${icons})
    string(REGEX REPLACE ".*vellaro-([0-9]+)\\.png$" "\\1" side ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${side}x${side}/apps RENAME vellaro.png)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/icons/vellaro.svg DESTINATION share/icons/hicolor/scalable/apps)

  # The manual pages and the changelog, filled in with the version and
  # compressed as Debian keeps them (gzip -9n: no name, no time stamp).
  set(docs_dir ${CMAKE_BINARY_DIR}/packaging)
  set(gzipped "")
  foreach(doc man/vellaro.1 man/vellaro-convert.1 debian/changelog)
    get_filename_component(name ${doc} NAME)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/${doc} ${docs_dir}/${name} @ONLY)
    add_custom_command(OUTPUT ${docs_dir}/${name}.gz
                       COMMAND gzip -9n -c ${docs_dir}/${name} > ${docs_dir}/${name}.gz
                       DEPENDS ${docs_dir}/${name} VERBATIM)
    list(APPEND gzipped ${docs_dir}/${name}.gz)
  endforeach()
  add_custom_target(vellaro_docs ALL DEPENDS ${gzipped})
  install(FILES ${docs_dir}/vellaro.1.gz ${docs_dir}/vellaro-convert.1.gz DESTINATION share/man/man1)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/copyright ${docs_dir}/copyright @ONLY)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md ${docs_dir}/copyright ${docs_dir}/changelog.gz
          DESTINATION share/doc/vellaro)
endif()

# Debian package: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME vellaro)
set(CPACK_PACKAGE_VENDOR "Vellaro")
set(CPACK_PACKAGE_CONTACT "${VELLARO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korean cadastral shapefiles to Mapsforge maps")
# Debian's lines: 80 columns at most.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Vellaro Converter turns folders of Korean cadastral and administrative"
       "shapefiles into Mapsforge .map files for offline map apps: a Korean-language"
       "window (vellaro) and a headless command (vellaro-convert), with a built-in"
       "map writer or Osmosis, and every map read back to check it.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://${MAKER_WEB_ADDRESS}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
# The libraries (Qt, GDAL, GEOS, PROJ, ICU) as dpkg-shlibdeps finds them, plus
# what no library link shows: Qt's platform plug-ins and the fonts of the
# window's Korean text and emoji.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-nanum, fonts-noto-color-emoji")
# Installed stripped; the debugging symbols stay in the build folder.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# The Osmosis engine's needs are only suggested: the built-in engine needs no
# Java, so a plain install brings no Java runtime.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "osmosis, libmapsforge-java, default-jre-headless")
include(CPack)
