# What `cmake --install build --prefix /srv/wsxmldorvik` places, as the
# deployment guide (docs/deploy.md) lays it out:
#   bin/wsxmldorvik                          the program
#   web/                                     the report viewer's files
#   node_modules/uplot/dist/                 its chart library, when npm ci
#                                            installed it in the source tree
#   share/wsxmldorvik/ddl/                   the tables, indexes and read-only
#                                            role of a new report database
#   share/wsxmldorvik/examples/              the guide's data sources, web
#                                            server configurations and those
#                                            of the persistent mode, as files
# Installed into /usr (the Debian package, cmake/Package.cmake), the viewer
# and its chart library go under share/wsxmldorvik instead, as the FHS
# wants, and the system's files are added:
#   /lib/systemd/system/wsxmldorvik.socket   the FastCGI socket and its pool
#   /lib/systemd/system/wsxmldorvik@.service of processes (packaging/)
#   /etc/wsxmldorvik/wsxmldorvik.conf        their settings (mode 0640; an
#                                            edited one is kept)
#   /usr/lib/sysusers.d/wsxmldorvik.conf     their system user
#   /usr/share/doc/wsxmldorvik/              the copyright (the chart
#                                            library's licence too), the
#                                            changelog, the README, this
#                                            guide and the pages the README
#                                            points to for the settings,
#                                            parameters, answers and viewer
#   /usr/share/man/man8/wsxmldorvik.8.gz     the manual page
#   /usr/share/lintian/overrides/wsxmldorvik lintian's tags that are meant
#   /usr/lib/wsxmldorvik/wsxml_demodb        the demo database generator
#                                            (when built: WSXML_DEMODB)
#   /usr/share/wsxmldorvik/sqlite-to-postgresql.sh
#                                            a SQLite database's copy into
#                                            PostgreSQL
# Its examples are only those that work with the package's paths as they
# are: its socket for nginx, lighttpd and Apache, its viewer, the data sources.
# The examples are the guide's snippets themselves (the fenced block after a
# line "<!-- snippet: NAME -->"), written at configure time, so that the
# installed files are the ones the end-to-end tests run.
include(GNUInstallDirs)

set(WSXML_INSTALL_WEBDIR "web" CACHE STRING "Folder of the report viewer's files, under the prefix")
set(WSXML_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/wsxmldorvik" CACHE STRING
    "Folder of the DDL files and the example configuration, under the prefix")
set(WSXML_GUIDE ${PROJECT_SOURCE_DIR}/docs/deploy.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${WSXML_GUIDE})

install(TARGETS wsxmldorvik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ddl/ DESTINATION ${WSXML_INSTALL_DATADIR}/ddl FILES_MATCHING PATTERN "*.sql")

# wsxml_guide_snippet(NAME FILE): writes the guide's snippet NAME to FILE.
function(wsxml_guide_snippet name file)
  file(READ ${WSXML_GUIDE} guide)
  string(FIND "${guide}" "<!-- snippet: ${name} -->\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${WSXML_GUIDE} has no snippet \"${name}\"")
  endif()
  string(SUBSTRING "${guide}" ${at} -1 rest)
  # The marker, blank lines, the opening fence; then the text up to the
  # closing fence.
  if(NOT rest MATCHES "^[^\n]*\n[ \t\n]*```[^\n]*\n")
    message(FATAL_ERROR "${WSXML_GUIDE}: no fenced block after the snippet marker \"${name}\"")
  endif()
  string(LENGTH "${CMAKE_MATCH_0}" opening)
  string(SUBSTRING "${rest}" ${opening} -1 rest)
  string(FIND "${rest}" "\n```" end)
  if(end EQUAL -1)
    message(FATAL_ERROR "${WSXML_GUIDE}: the snippet \"${name}\" has no closing fence")
  endif()
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${rest}" 0 ${end} text)
  file(WRITE ${file} "${text}")
endfunction()

set(examples ${CMAKE_BINARY_DIR}/examples)
set(example_files "")
foreach(pair IN ITEMS "apache:apache-wsxmldorvik.conf" "apache-viewer:apache-viewer.conf"
                      "lighttpd:lighttpd-50-wsxmldorvik.conf" "lighttpd-viewer:lighttpd-viewer.conf"
                      "nginx:nginx-wsxmldorvik.conf" "nginx-viewer:nginx-viewer.conf"
                      "odbc-sqlserver:odbc-sqlserver.ini" "odbc-postgresql:odbc-postgresql.ini"
                      "odbcinst-postgresql:odbcinst-postgresql.ini" "odbc-sqlite:odbc-sqlite.ini"
                      "lighttpd-fastcgi:lighttpd-fastcgi.conf" "lighttpd-request-start:request-start.lua"
                      "spawn-fcgi:spawn-fcgi.sh" "nginx-fastcgi:nginx-fastcgi.conf"
                      "apache-fastcgi:apache-fastcgi.conf" "systemd-socket:wsxmldorvik.socket"
                      "systemd-service:wsxmldorvik.service" "spawn-fcgi-pool:wsxmldorvik-pool.sh"
                      "spawn-fcgi-pool-settings:pool.env" "nginx-pools:nginx-pools.conf"
                      "nginx-pools-location:nginx-pools-location.conf")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  wsxml_guide_snippet(${name} ${examples}/${file})
  list(APPEND example_files ${examples}/${file})
endforeach()
# The package's: its socket for the web servers, the viewer's folders under
# /usr/share/wsxmldorvik, and the data sources.
set(package_example_files "")
foreach(pair IN ITEMS "package-nginx:nginx-wsxmldorvik.conf" "package-nginx-viewer:nginx-viewer.conf"
                      "package-lighttpd:lighttpd-50-wsxmldorvik.conf" "lighttpd-request-start:request-start.lua"
                      "apache-fastcgi:apache-wsxmldorvik.conf"
                      "odbc-sqlserver:odbc-sqlserver.ini" "odbc-postgresql:odbc-postgresql.ini"
                      "odbcinst-postgresql:odbcinst-postgresql.ini" "odbc-sqlite:odbc-sqlite.ini")
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  wsxml_guide_snippet(${name} ${examples}/package/${file})
  list(APPEND package_example_files ${examples}/package/${file})
endforeach()

# The demo database generator, when it is built, and the copy of a SQLite
# database into PostgreSQL: a database for the package's short path.
if(WSXML_DEMODB)
  # Stripped here: CPack's strip takes only what install(TARGETS) placed.
  set(package_demodb "file(INSTALL \"$<TARGET_FILE:wsxml_demodb>\" DESTINATION /usr/lib/wsxmldorvik
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                            \"\$ENV{DESTDIR}/usr/lib/wsxmldorvik/$<TARGET_FILE_NAME:wsxml_demodb>\"
                    COMMAND_ERROR_IS_FATAL ANY)")
else()
  set(package_demodb "")
endif()
set(uplot ${PROJECT_SOURCE_DIR}/node_modules/uplot)
set(packaging ${PROJECT_SOURCE_DIR}/packaging)
# The prefix is known only when installing (cpack installs the same build
# into /usr), so the viewer's folder is chosen then. The chart library is
# looked for then too, so that `npm ci` may run after the configure.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(wsxml_viewer \"/usr/${WSXML_INSTALL_DATADIR}\")
    file(INSTALL \"${packaging}/wsxmldorvik.socket\" \"${packaging}/wsxmldorvik@.service\"
         DESTINATION /lib/systemd/system)
    if(NOT EXISTS \"\$ENV{DESTDIR}/etc/wsxmldorvik/wsxmldorvik.conf\")
      file(INSTALL \"${packaging}/wsxmldorvik.conf\" DESTINATION /etc/wsxmldorvik
           FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)
    endif()
    file(INSTALL \"${packaging}/sysusers.conf\" DESTINATION /usr/lib/sysusers.d RENAME wsxmldorvik.conf)
    set(doc \"\$ENV{DESTDIR}/usr/share/doc/wsxmldorvik\")
    file(INSTALL \"${packaging}/copyright\" DESTINATION /usr/share/doc/wsxmldorvik)
    file(INSTALL \"${packaging}/lintian-overrides\" DESTINATION /usr/share/lintian/overrides
         RENAME wsxmldorvik)
    file(MAKE_DIRECTORY \"\${doc}\" \"\$ENV{DESTDIR}/usr/share/man/man8\")
    foreach(pair \"${packaging}/changelog:\${doc}/changelog.gz\" \"${PROJECT_SOURCE_DIR}/README.md:\${doc}/README.md.gz\"
                 \"${WSXML_GUIDE}:\${doc}/deploy.md.gz\"
                 \"${PROJECT_SOURCE_DIR}/docs/settings.md:\${doc}/settings.md.gz\"
                 \"${PROJECT_SOURCE_DIR}/docs/parameters.md:\${doc}/parameters.md.gz\"
                 \"${PROJECT_SOURCE_DIR}/docs/answers.md:\${doc}/answers.md.gz\"
                 \"${PROJECT_SOURCE_DIR}/docs/viewer.md:\${doc}/viewer.md.gz\"
                 \"${packaging}/wsxmldorvik.8:\$ENV{DESTDIR}/usr/share/man/man8/wsxmldorvik.8.gz\")
      string(REPLACE \":\" \";\" pair \"\${pair}\")
      list(GET pair 0 from)
      list(GET pair 1 to)
      message(STATUS \"Installing: \${to}\")
      execute_process(COMMAND gzip -9nc \"\${from}\" OUTPUT_FILE \"\${to}\" COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    file(INSTALL ${package_example_files} DESTINATION /usr/${WSXML_INSTALL_DATADIR}/examples)
    file(INSTALL \"${PROJECT_SOURCE_DIR}/scripts/sqlite-to-postgresql.sh\" DESTINATION /usr/${WSXML_INSTALL_DATADIR}
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    ${package_demodb}
    set(uplot_files \"${uplot}/dist\")
  else()
    set(wsxml_viewer \"\${CMAKE_INSTALL_PREFIX}\")
    file(INSTALL ${example_files} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${WSXML_INSTALL_DATADIR}/examples\")
    set(uplot_files \"${uplot}/dist\" \"${uplot}/LICENSE\")
  endif()
  file(INSTALL \"${PROJECT_SOURCE_DIR}/web/\" DESTINATION \"\${wsxml_viewer}/${WSXML_INSTALL_WEBDIR}\")
  if(EXISTS \"${uplot}/dist\")
    file(INSTALL \${uplot_files} DESTINATION \"\${wsxml_viewer}/node_modules/uplot\")
  else()
    message(WARNING \"The report viewer's chart library is not installed: run `npm ci --omit=dev` in \"
                    \"${PROJECT_SOURCE_DIR} first, then install again.\")
  endif()")
