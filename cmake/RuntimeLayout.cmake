# Runtime folders beside the program (osmosis-0.48.3/, java8/): laid out from the system packages.
#
#   ${VELLARO_BASE_DIR}/osmosis-0.48.3/bin/osmosis                      launcher (runtime/osmosis/bin)
#   ${VELLARO_BASE_DIR}/osmosis-0.48.3/config/plexus.conf               Osmosis's class path + map writer
#   ${VELLARO_BASE_DIR}/osmosis-0.48.3/config/log4j.properties
#   ${VELLARO_BASE_DIR}/osmosis-0.48.3/lib/default/plexus-classworlds.jar  link
#   ${VELLARO_BASE_DIR}/java8/bin/java                                  link to the installed Java
#   ${VELLARO_BASE_DIR}/theme/vellaro-theme.xml                         the shipped render theme
#
# Included from the top CMakeLists, it lays the folders out once at configure
# time and again at every build (target vellaro_runtime, which every user of
# vellaro_convert depends on). Run as a script (cmake -P) it does the layout.
# On Windows the folders are real distributions put there by hand (README).

function(vellaro_layout_runtime base_dir runtime_src java_exe osmosis_share java_share base_conf)
  set(odir "${base_dir}/osmosis-0.48.3")
  file(MAKE_DIRECTORY "${odir}/bin" "${odir}/config" "${odir}/lib/default" "${base_dir}/java8/bin")

  file(COPY "${runtime_src}/osmosis/bin/osmosis" DESTINATION "${odir}/bin"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
  file(COPY "${runtime_src}/osmosis/config/log4j.properties" DESTINATION "${odir}/config")
  # The render theme shipped with the maps, where the map view looks for it.
  file(COPY "${runtime_src}/theme/vellaro-theme.xml" DESTINATION "${base_dir}/theme")

  # Osmosis's own class-loading configuration (the Debian one loads
  # ${osmosis_share}/*.jar and its libraries) plus the map-writer plugin.
  if(EXISTS "${base_conf}")
    file(READ "${base_conf}" conf)
  else()
    string(CONCAT conf "main is org.openstreetmap.osmosis.core.Osmosis from osmosis.core\n\n"
                  "[osmosis.core]\nload ${osmosis_share}/*.jar\n")
  endif()
  if(NOT conf MATCHES "\n$")
    string(APPEND conf "\n")
  endif()
  set(JAVA_SHARE "${java_share}")
  file(READ "${runtime_src}/osmosis/config/plexus-plugins.conf" plugins)
  string(CONFIGURE "${plugins}" plugins @ONLY)
  string(APPEND conf "${plugins}")
  file(CONFIGURE OUTPUT "${odir}/config/plexus.conf" CONTENT "${conf}")

  foreach(jar IN ITEMS plexus-classworlds mapsforge-core mapsforge-map-writer jts-core trove4j
                       guava kxml2)
    if(NOT EXISTS "${java_share}/${jar}.jar")
      message(WARNING "Runtime layout: ${java_share}/${jar}.jar is missing (packages osmosis, "
                      "libmapsforge-java); map builds will fail.")
    endif()
  endforeach()
  file(CREATE_LINK "${java_share}/plexus-classworlds.jar"
       "${odir}/lib/default/plexus-classworlds.jar" SYMBOLIC)

  if(java_exe)
    file(CREATE_LINK "${java_exe}" "${base_dir}/java8/bin/java" SYMBOLIC)
  else()
    message(WARNING "Runtime layout: no Java runtime found; java8/bin/java not made.")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  vellaro_layout_runtime("${BASE_DIR}" "${RUNTIME_SRC}" "${JAVA_EXE}" "${OSMOSIS_SHARE}"
                         "${JAVA_SHARE}" "${BASE_CONF}")
  return()
endif()

if(WIN32)
  return()
endif()

set(VELLARO_OSMOSIS_SHARE /usr/share/osmosis CACHE PATH "Folder of the installed Osmosis jars")
set(VELLARO_JAVA_SHARE /usr/share/java CACHE PATH "Folder of the installed Java libraries")
set(VELLARO_OSMOSIS_CONF /etc/osmosis/plexus.conf CACHE FILEPATH
    "Osmosis's installed class-loading configuration")

# The Java runtime: `java` on PATH, else the system default, resolved to the real executable.
find_program(VELLARO_JAVA_COMMAND java PATHS /usr/lib/jvm/default-java/bin)
set(VELLARO_JAVA_EXE "")
if(VELLARO_JAVA_COMMAND)
  file(REAL_PATH "${VELLARO_JAVA_COMMAND}" VELLARO_JAVA_EXE)
endif()

set(VELLARO_RUNTIME_SRC ${CMAKE_CURRENT_LIST_DIR}/../runtime)
cmake_path(NORMAL_PATH VELLARO_RUNTIME_SRC)
vellaro_layout_runtime("${VELLARO_BASE_DIR}" "${VELLARO_RUNTIME_SRC}" "${VELLARO_JAVA_EXE}"
                       "${VELLARO_OSMOSIS_SHARE}" "${VELLARO_JAVA_SHARE}" "${VELLARO_OSMOSIS_CONF}")

add_custom_target(vellaro_runtime ALL
  COMMAND ${CMAKE_COMMAND} "-DBASE_DIR=${VELLARO_BASE_DIR}" "-DRUNTIME_SRC=${VELLARO_RUNTIME_SRC}"
          "-DJAVA_EXE=${VELLARO_JAVA_EXE}" "-DOSMOSIS_SHARE=${VELLARO_OSMOSIS_SHARE}"
          "-DJAVA_SHARE=${VELLARO_JAVA_SHARE}" "-DBASE_CONF=${VELLARO_OSMOSIS_CONF}"
          -P ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Laying out osmosis-0.48.3/ and java8/ in ${VELLARO_BASE_DIR}"
  VERBATIM)

# Whatever links the conversion library (program, tests, benchmarks) gets the folders.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL add_dependencies vellaro_convert
               vellaro_runtime)
