# shellcheck shell=bash
# shellcheck disable=SC2154,SC2317 # database: the sourcing test's; the checks run by name from its cases
# Sourced by reports_test.sh: the checks its cases name, of the document
# (documents.sh's xpath helpers) and against the database the test made,
# read with sqlite3 (database is its file). E2E_DIR/debug is the service's
# debug folder, E2E_SECRET its password.

# --- the document -----------------------------------------------------------

enclosures_are() {
  local found
  found="$(xpath_list '/xml/Recinto/Codigo/text()')"
  [ "$found" = "$*" ] || e2e_fail "enclosures \"$found\", expected \"$*\""
}

deposits_are() {
  local found
  found="$(xpath_list '/xml/Recinto/Deposito/Codigo/text()')"
  [ "$found" = "$*" ] || e2e_fail "deposits \"$found\", expected \"$*\""
}

# Periods given as desde-hasta; every deposit and every Totales has them.
periods_are() {
  local expected="$*" found count
  count="$#"
  found="$(paste -d- <(xpath '/xml/Recinto[1]/Totales/Periodo/Desde/text()') \
    <(xpath '/xml/Recinto[1]/Totales/Periodo/Hasta/text()') | tr '\n' ' ' | sed 's/ $//')"
  [ "$found" = "$expected" ] || e2e_fail "periods \"$found\", expected \"$expected\""
  expect_none "//Deposito[count(Periodo) != $count]" "every deposit has $count periods"
  expect_none "//Totales[count(Periodo) != $count]" "every Totales has $count periods"
}

deposit_name_is() {
  local found
  found="$(xpath "string(//Deposito[Codigo=$1]/Nombre)")"
  [ "$found" = "$2" ] || e2e_fail "deposit $1 is named \"$found\", expected \"$2\""
}

# In every entry and exit of the document, Teus = TEUS × Boxes.
teus_per_box_are() {
  expect_none "//Deposito/Periodo/Movimiento[Tipo != 'TOT'][Teus != $1 * Boxes]" "Teus = $1 x Boxes"
  [ "$(xpath "count(//Deposito/Periodo/Movimiento[Tipo = 'ENT'][Boxes > 0])")" != 0 ] ||
    e2e_fail "no entry holds containers"
}

# --- the database as the reports must count it --------------------------------

sql() { sqlite3 -batch -noheader "$database" "$1"; }

# Rows that count: tonnage entries of kinds other than F, A and 0, container
# entries of kind I, and every exit.
counted() {
  if [ "$1" = T ]; then
    echo "(m.tipo_mov = 'SAL' or (m.tipo_mov = 'ENT' and m.operacion_ingreso not in ('F', 'A', '0')))"
  else
    echo "(m.tipo_mov = 'SAL' or (m.tipo_mov = 'ENT' and m.operacion_ingreso = 'I'))"
  fi
}

# Weight in tonnes (T), or "boxes teus" (C), of the movements that count,
# over the movements m and their deposits d that WHERE selects.
quantity() {
  local kind="$1" where="$2"
  if [ "$kind" = T ]; then
    sql "select coalesce(sum(m.peso_bruto), 0) / 1000.0 from toneladasidx m
         join depositos d on d.codigodep = m.deposito_mov where $(counted T) and $where"
  else
    sql "select count(*) || ' ' || coalesce(sum(c.teus), 0) from Fila_Movimiento m
         join Fila_Contenedor c on c.codigo_Mov = m.codigo_Mov
         join depositos d on d.codigodep = m.deposito_mov where $(counted C) and $where"
  fi
}

# Adds (SIGN 1) or subtracts (SIGN -1) quantities: tonnes, or "boxes teus".
plus() {
  awk -v a="$1" -v b="$2" -v sign="${3:-1}" 'BEGIN { n = split(a, x, " "); split(b, y, " ")
    if (n == 1) printf "%.6f", x[1] + sign * y[1]; else printf "%d %d", x[1] + sign * y[1], x[2] + sign * y[2] }'
}

# Entries less exits of a deposit over a range of days.
net() {
  local kind="$1" deposit="$2" days="$3"
  plus "$(quantity "$kind" "d.codigodep = $deposit and m.tipo_mov = 'ENT' and $days")" \
    "$(quantity "$kind" "d.codigodep = $deposit and m.tipo_mov = 'SAL' and $days")" -1
}

# A weight in the document is the database's rounded to whole tonnes; counts
# are exact.
check_quantity() {
  local kind="$1" what="$2" shown="$3" exact="$4"
  if [ "$kind" = T ]; then
    awk -v shown="$shown" -v exact="$exact" '
      BEGIN { d = shown - exact; exit !(shown != "" && d * d <= 0.25 + 1e-6) }' ||
      e2e_fail "$what: the document shows \"$shown\" t, the database gives $exact t"
  else
    [ "$shown" = "$exact" ] ||
      e2e_fail "$what: the document shows \"$shown\" (boxes teus), the database gives \"$exact\""
  fi
}

# A quantity as the document shows it under the node AT: its Bruto (T), or
# its Boxes and Teus as "boxes teus" (C); PREFIX Ent or Sal picks those of a
# Totales period.
#   shown_quantity KIND AT [PREFIX]
shown_quantity() {
  if [ "$1" = T ]; then
    xpath "string($2/${3:-}Bruto)"
  else
    echo "$(xpath "string($2/${3:-}Boxes)") $(xpath "string($2/${3:-}Teus)")"
  fi
}

# The totals of an enclosure's period equal the database's sums over the
# deposits that the report shows.
totals_match_database() {
  local kind="$1" enclosure="$2" period="$3" at desde hasta visible tipo name shown where
  at="/xml/Recinto[Codigo=$enclosure]/Totales/Periodo[$period]"
  desde="$(xpath "string($at/Desde)")"
  hasta="$(xpath "string($at/Hasta)")"
  [ -n "$desde" ] || { e2e_fail "enclosure $enclosure has no period $period"; return 0; }
  visible="d.mostrar = 1 and $([ "$kind" = T ] && echo d.toneladas || echo d.contenedores) = 1"
  for tipo in ENT SAL; do
    name="$([ "$tipo" = ENT ] && echo Ent || echo Sal)"
    if [ "$kind" = T ]; then shown="$(xpath "string($at/$name)")"; else shown="$(shown_quantity C "$at" "$name")"; fi
    where="d.codigoad = $enclosure and $visible and m.tipo_mov = '$tipo' and m.fecha_mov between '$desde' and '$hasta'"
    check_quantity "$kind" "enclosure $enclosure $tipo $desde-$hasta" "$shown" "$(quantity "$kind" "$where")"
  done
}

# A deposit's opening balance is its stored one plus the movements from
# 20180101 to the day before its first period; the TOT of its last period
# adds those of the periods shown.
balances_match_database() {
  local kind="$1" deposit="$2" at desde hasta stored opening closing
  at="//Deposito[Codigo=$deposit]"
  desde="$(xpath "string($at/Periodo[1]/Desde)")"
  hasta="$(xpath "string($at/Periodo[last()]/Hasta)")"
  [ -n "$desde" ] || { e2e_fail "deposit $deposit has no period"; return 0; }
  if [ "$kind" = T ]; then
    stored="$(sql "select coalesce(sum(peso_bruto), 0) from SaldosInicialesCalc where deposito_mov = $deposit")"
  else
    stored="$(sql "select coalesce(sum(contenedores), 0) || ' ' || coalesce(sum(teus), 0)
                   from SaldosInicialesCalc where deposito_mov = $deposit")"
  fi
  opening="$(plus "$stored" "$(net "$kind" "$deposit" "m.fecha_mov >= '20180101' and m.fecha_mov < '$desde'")")"
  closing="$(plus "$opening" "$(net "$kind" "$deposit" "m.fecha_mov between '$desde' and '$hasta'")")"
  check_quantity "$kind" "deposit $deposit opening" "$(shown_quantity "$kind" "$at")" "$opening"
  check_quantity "$kind" "deposit $deposit balance at $hasta" \
    "$(shown_quantity "$kind" "$at/Periodo[last()]/Movimiento[Tipo='TOT']")" "$closing"
}

# --- debug files --------------------------------------------------------------

no_debug_files() {
  [ -z "$(ls -A "$E2E_DIR/debug")" ] || e2e_fail "debug files written: $(ls "$E2E_DIR/debug")"
}

# Two files, the two statements; the folder is emptied afterwards (they are
# set aside for the run's password scan).
debug_files_written() {
  local files
  files="$(find "$E2E_DIR/debug" -mindepth 1 -maxdepth 1 | wc -l)"
  [ "$files" = 2 ] || e2e_fail "$files debug files, expected 2"
  grep -qi 'toneladasidx' "$E2E_DIR"/debug/* 2>/dev/null || e2e_fail "no debug file holds the tonnage statement"
  ! grep -qF -- "$E2E_SECRET" "$E2E_DIR"/debug/* 2>/dev/null || e2e_fail "a debug file holds the password"
  e2e_set_aside "$E2E_DIR/debug"
}

# A client that follows HTTP decodes the body by the charset that
# Content-Type names; the text must then read right.
reads_as_declared() {
  local charset
  charset="$(e2e_header Content-Type | sed -n 's/.*;[[:space:]]*charset=\([^;[:space:]]*\).*/\1/p')"
  [ -n "$charset" ] || { e2e_fail "Content-Type names no charset"; return 0; }
  # Decoded whole before the search: grep -q leaving early would end iconv
  # with SIGPIPE, which pipefail counts as a failure.
  local decoded
  decoded="$(iconv -f "$charset" -t UTF-8 <"$E2E_BODY")" || { e2e_fail "the body is not $charset"; return 0; }
  [[ "$decoded" == *"$1"* ]] || e2e_fail "decoded as $charset, the body lacks \"$1\""
}

# The catalogue's enclosures, deposits (the hidden one with its flag) and
# days of the movements are the database's.
catalogue_lists_the_database() {
  local first last
  first="$(sql "select min(fecha_mov) from toneladasidx where fecha_mov>='20180101'")"
  last="$(sql "select max(fecha_mov) from Fila_Movimiento where fecha_mov>='20180101'")"
  expect_values \
    "enclosures | count(/catalogo/Recinto) | $(sql 'select count(*) from aduanas')" \
    "deposits | count(/catalogo/Recinto/Deposito) | $(sql 'select count(*) from depositos where codigodep>0')" \
    "the hidden deposit with its flag | string(/catalogo/Recinto/Deposito[Codigo=5]/Mostrar) | 0" \
    "the first day of the tonnage movements | string(/catalogo/Movimientos[Reporte='T']/Primero) | $first" \
    "the last day of the container movements | string(/catalogo/Movimientos[Reporte='C']/Ultimo) | $last"
}
