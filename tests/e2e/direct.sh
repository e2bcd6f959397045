# shellcheck shell=bash
# Sourced by the end-to-end tests that run the program without a web server,
# as a web server runs a CGI program (the request in its environment, the
# answer on its standard output), on the database of one_deposit.sql. Needs
# cgi.sh, cases.sh and documents.sh sourced first.
#
#   E2E_DIRECT_PROGRAM           the program to run
#   E2E_DIRECT_ENV               its settings, VAR=VALUE words
#   e2e_fetch REQUEST            replaces that of cases.sh: runs the program
#                                for a GET of REQUEST (a path under
#                                /cgi-bin/wsxmldorvik and its query); its
#                                process id goes into E2E_DIRECT_PIDS
#   E2E_ONE_DEPOSIT_CASES        cases (cases.sh) of both reports on that
#                                database and of the guide's health check

E2E_DIRECT_PIDS=()
# shellcheck disable=SC2034 # read by the tests
E2E_ONE_DEPOSIT_SQL="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/one_deposit.sql"

# No web server: nothing to stop.
e2e_stop_server() { :; }

# The answer as the web server passes it on: the CGI headers, with an HTTP
# status line made of the Status header (200 without it), and the body.
e2e_fetch() {
  local path="${1%%\?*}" query="" output pid
  [ "$path" = "$1" ] || query="${1#*\?}"
  E2E_ANSWER="$E2E_DIR/answer"
  rm -rf "$E2E_ANSWER"
  mkdir "$E2E_ANSWER"
  E2E_HEADERS="$E2E_ANSWER/headers"
  E2E_BODY="$E2E_ANSWER/body"
  output="$E2E_ANSWER/output"
  env -i PATH=/usr/bin:/bin GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.1 REQUEST_METHOD=GET \
    SCRIPT_NAME=/cgi-bin/wsxmldorvik PATH_INFO="$path" QUERY_STRING="$query" "${E2E_DIRECT_ENV[@]}" \
    "$E2E_DIRECT_PROGRAM" >"$output" 2>>"$E2E_DIR/kept/stderr.log" </dev/null &
  pid=$!
  E2E_DIRECT_PIDS+=("$pid")
  wait "$pid" || true
  # The headers end at the first empty line (CR LF or LF).
  perl -0777 -ne '/\A(.*?)\r?\n\r?\n/s and print "$1\n"' "$output" | tr -d '\r' >"$E2E_ANSWER/cgi-headers"
  perl -0777 -ne '/\A.*?\r?\n\r?\n(.*)\z/s and print $1' "$output" >"$E2E_BODY"
  E2E_STATUS="$(sed -n 's/^Status: *\([0-9][0-9][0-9]\).*/\1/p' "$E2E_ANSWER/cgi-headers")"
  E2E_STATUS="${E2E_STATUS:-200}"
  { echo "HTTP/1.1 $E2E_STATUS CGI"; grep -v '^Status:' "$E2E_ANSWER/cgi-headers"; } >"$E2E_HEADERS"
  E2E_FETCHES=$((E2E_FETCHES + 1))
  mkdir -p "$E2E_DIR/kept/answers/$E2E_FETCHES"
  printf '%s\n' "$1" >"$E2E_DIR/kept/answers/$E2E_FETCHES/request"
  cp "$E2E_HEADERS" "$E2E_BODY" "$E2E_DIR/kept/answers/$E2E_FETCHES/"
}

# shellcheck disable=SC2034 # read by the tests
E2E_ONE_DEPOSIT_CASES=(
  "the tonnage report reads the deposit's balance and movements
    | /T?desde=20240101&hasta=20240131&meses=1 | 200 | xml_report T; expect_values \
      'deposit | /xml/Recinto/Deposito/Codigo | 10' \
      'opening balance | /xml/Recinto/Deposito/Bruto | 1000' \
      'entries | //Deposito/Periodo/Movimiento[Tipo=\"ENT\"]/Bruto | 25' \
      'exits | //Deposito/Periodo/Movimiento[Tipo=\"SAL\"]/Bruto | 5' \
      'balance | //Deposito/Periodo/Movimiento[Tipo=\"TOT\"]/Bruto | 1020'"
  "the container report reads the deposit's balance and containers
    | /C?desde=20240101&hasta=20240131&meses=1 | 200 | xml_report C; expect_values \
      'opening boxes and TEUs | concat(/xml/Recinto/Deposito/Boxes, \" \", /xml/Recinto/Deposito/Teus) | 5 8' \
      'entries | concat(//Movimiento[Tipo=\"ENT\"]/Boxes, \" \", //Movimiento[Tipo=\"ENT\"]/Teus) | 2 3' \
      'exits | concat(//Movimiento[Tipo=\"SAL\"]/Boxes, \" \", //Movimiento[Tipo=\"SAL\"]/Teus) | 1 1' \
      'balance | concat(//Movimiento[Tipo=\"TOT\"]/Boxes, \" \", //Movimiento[Tipo=\"TOT\"]/Teus) | 6 10'"
  "the health check, one deposit and one day, answers 200
    | /T?depo=10&desde=20240105&hasta=20240105&meses=1 | 200 | xml_report T; expect_values \
      'deposit | /xml/Recinto/Deposito/Codigo | 10'"
)
