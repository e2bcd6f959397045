# The Debian package, made by CPack's DEB generator from the install rules
# of cmake/Install.cmake (scripts/package.sh; `cpack -G DEB` in a build
# folder). It installs into /usr, where those rules add the systemd units,
# the settings file (a conffile) and the system user (packaging/).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wsxmldorvik)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "port statistics as a web service (CGI and persistent FastCGI)")
set(CPACK_PACKAGE_DESCRIPTION "Reads movements into and out of port deposits through ODBC and answers\n\
tonnage and container reports as XML, run by a web server as a CGI program\n\
or as a pool of persistent FastCGI processes on a systemd socket.")
set(CPACK_PACKAGE_CONTACT "WsXMLDorvik developers <dev@wsxmldorvik.invalid>")
# The install rules run with the prefix /usr and the staging folder as
# DESTDIR, so that they can tell the package from a prefix of its own and
# place /etc and /lib files. cpack first builds the build folder's default
# target (make preinstall), as `make install` does.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages (libfcgi0ldbl, libodbc2, libstdc++6, ...)
# come from dpkg-shlibdeps; systemd-sysusers makes the system user.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "systemd | systemd-standalone-sysusers | systemd-sysusers")
# An ODBC driver for the report database; any one will do.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-postgresql | libsqliteodbc")
# sqlite3 and postgresql-client run sqlite-to-postgresql.sh.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "nginx | lighttpd | apache2, sqlite3, postgresql-client")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles ${PROJECT_SOURCE_DIR}/packaging/postinst
    ${PROJECT_SOURCE_DIR}/packaging/prerm ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
