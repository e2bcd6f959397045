#!/usr/bin/env bash
# The demo database generator: the same seed gives the same database, the
# data keeps the rules the reports and the data layer rely on, and the
# report statements read their rows from covering indexes.
#   usage: demodb_test.sh SERVICE_PROGRAM DEMODB_PROGRAM
set -euo pipefail

demodb="$2"
dir="$(mktemp -d "${TMPDIR:-/tmp}/wsxml-demodb.XXXXXX")"
trap 'rm -rf "$dir"' EXIT

failed=0
number=0
report() {
  number=$((number + 1))
  if [ "$1" = ok ]; then
    echo "ok $number - $2"
  else
    echo "not ok $number - $2"
    [ -z "${3:-}" ] || printf '    %s\n' "$3"
    failed=$((failed + 1))
  fi
}

sql() { sqlite3 -batch -noheader "$1" "$2"; }

"$demodb" --out "$dir/tiny.db" --size tiny --seed 7 >/dev/null
"$demodb" --out "$dir/again.db" --size tiny --seed 7 >/dev/null
"$demodb" --out "$dir/other.db" --size tiny --seed 8 >/dev/null
"$demodb" --out "$dir/demo.db" --size demo >/dev/null

# --- determinism and the command line -------------------------------------------

if cmp -s <(sqlite3 "$dir/tiny.db" .dump) <(sqlite3 "$dir/again.db" .dump); then
  report ok "the same size and seed give the same database"
else
  report fail "the same size and seed give the same database"
fi
movements='select * from toneladasidx'
if cmp -s <(sqlite3 "$dir/tiny.db" "$movements") <(sqlite3 "$dir/other.db" "$movements"); then
  report fail "another seed gives other movements"
else
  report ok "another seed gives other movements"
fi

refusals=(
  "an unknown size is refused|--out $dir/refused.db --size huge"
  "a seed that is not a number is refused|--out $dir/refused.db --seed 12x"
  "a missing --out is refused|--size tiny"
  "an unknown argument is refused|--out $dir/refused.db --colour"
)
for refusal in "${refusals[@]}"; do
  rule="${refusal%%|*}"
  read -ra arguments <<<"${refusal#*|}"
  code=0
  "$demodb" "${arguments[@]}" >/dev/null 2>&1 || code=$?
  if [ "$code" = 2 ] && [ ! -e "$dir/refused.db" ]; then
    report ok "$rule"
  else
    report fail "$rule" "exit code $code"
  fi
done

# --- the tiny database is the one the end-to-end tests describe ------------------

flags="$(sql "$dir/tiny.db" "select group_concat(codigodep || ':' || codigoad || contenedores || toneladas
  || mostrar || portuario, ' ') from (select * from depositos order by codigodep)")"
# code:enclosure contenedores toneladas mostrar portuario
expected="1:11111 2:10111 3:11110 4:21111 5:21101 6:21010"
if [ "$flags" = "$expected" ]; then
  report ok "the tiny deposits carry the flags the reports tests rely on"
else
  report fail "the tiny deposits carry the flags the reports tests rely on" "\"$flags\", expected \"$expected\""
fi

# --- rules of the data, each a query that must answer 0 ---------------------------

# Rows whose text is longer than the column's declared size (in bytes).
too_long="select (select count(*) from aduanas where length(cast(descripcion as blob)) > 60)
  + (select count(*) from depositos where length(cast(descripcion as blob)) > 60)
  + (select count(*) from Fila_Movimiento where length(fecha_mov) <> 8 or tipo_mov not in ('ENT', 'SAL')
       or operacion_ingreso not in ('I', 'T', 'F', 'A', '0'))
  + (select count(*) from toneladasidx where length(fecha_mov) <> 8 or tipo_mov not in ('ENT', 'SAL')
       or operacion_ingreso not in ('I', 'T', 'F', 'A', '0'))"

containers_astray="select count(*) from Fila_Contenedor c
  where teus not in (1, 2) or not exists (select 1 from Fila_Movimiento m where m.codigo_Mov = c.codigo_Mov)"

# Days on which a deposit's balance, as the tonnage report counts it, is
# below zero.
tonnage_below_zero="with daily as (
    select deposito_mov, fecha_mov, sum(case when tipo_mov = 'ENT' then peso_bruto else -peso_bruto end) net
    from toneladasidx where tipo_mov = 'SAL' or operacion_ingreso not in ('F', 'A', '0')
    group by deposito_mov, fecha_mov),
  running as (
    select coalesce((select peso_bruto * 1000 from SaldosInicialesCalc s where s.deposito_mov = daily.deposito_mov), 0)
      + sum(net) over (partition by deposito_mov order by fecha_mov) balance
    from daily)
  select count(*) from running where balance < -0.001"

# The same for the containers and TEUs of the container report.
containers_below_zero="with daily as (
    select m.deposito_mov, m.fecha_mov, sum(case when m.tipo_mov = 'ENT' then 1 else -1 end) boxes,
      sum(case when m.tipo_mov = 'ENT' then c.teus else -c.teus end) teus
    from Fila_Movimiento m join Fila_Contenedor c on c.codigo_Mov = m.codigo_Mov
    where m.tipo_mov = 'SAL' or m.operacion_ingreso = 'I'
    group by m.deposito_mov, m.fecha_mov),
  running as (
    select coalesce((select contenedores from SaldosInicialesCalc s where s.deposito_mov = daily.deposito_mov), 0)
        + sum(boxes) over (partition by deposito_mov order by fecha_mov) boxes,
      coalesce((select teus from SaldosInicialesCalc s where s.deposito_mov = daily.deposito_mov), 0)
        + sum(teus) over (partition by deposito_mov order by fecha_mov) teus
    from daily)
  select count(*) from running where boxes < 0 or teus < 0"

# Months of the tiny range in which a deposit has no movement that a report
# counts (tonnage), or no counted container (deposits that take containers).
months_without_data="with months(m) as (values ('201801'), ('201802'), ('201803'), ('201804'), ('201805'), ('201806'))
  select count(*) from depositos d, months
  where not exists (select 1 from toneladasidx t where t.deposito_mov = d.codigodep and substr(t.fecha_mov, 1, 6) = m
                      and (t.tipo_mov = 'SAL' or t.operacion_ingreso not in ('F', 'A', '0')))
     or (d.contenedores = 1 and not exists (
           select 1 from Fila_Movimiento f join Fila_Contenedor c on c.codigo_Mov = f.codigo_Mov
           where f.deposito_mov = d.codigodep and substr(f.fecha_mov, 1, 6) = m and f.operacion_ingreso = 'I'))"

# Entries of the kinds that the tonnage report ignores must be there, or its
# filter would not show.
ignored_kinds_missing="select count(*) = 0 from toneladasidx
  where operacion_ingreso in ('F', 'A', '0') and tipo_mov = 'ENT'"

rules=(
  "texts fit their declared column sizes|$too_long"
  "every container belongs to a movement and has 1 or 2 TEUs|$containers_astray"
  "no tonnage balance falls below zero|$tonnage_below_zero"
  "no container balance falls below zero|$containers_below_zero"
  "some entries are of the kinds the tonnage report ignores|$ignored_kinds_missing"
)
for database in tiny demo; do
  for rule in "${rules[@]}"; do
    answer="$(sql "$dir/$database.db" "${rule#*|}")"
    if [ "$answer" = 0 ]; then
      report ok "$database: ${rule%%|*}"
    else
      report fail "$database: ${rule%%|*}" "$answer rows"
    fi
  done
done
answer="$(sql "$dir/tiny.db" "$months_without_data")"
if [ "$answer" = 0 ]; then
  report ok "tiny: every deposit has counted movements in every month"
else
  report fail "tiny: every deposit has counted movements in every month" "$answer deposit months without"
fi

# --- the report statements find their indexes --------------------------------------

container_statement="SELECT  m.deposito_mov,m.fecha_mov,m.tipo_mov, a.codigo as recintocod, a.descripcion as recintodesc, d.descripcion as nombredepo, d.contenedores, count(*) as boxes, sum(teus) as teus
FROM  Fila_Movimiento m,  Fila_Contenedor  c, aduanas a, depositos d
WHERE (m.deposito_Mov in (1,2,3,4,5,6))
AND (m.deposito_mov = d.codigodep)
AND (d.codigoad = a.codigo)
AND (m.codigo_Mov = c.codigo_Mov)
and (m.fecha_mov>='20180101')
and (m.fecha_mov<='20180331')
and (((m.operacion_ingreso='I') and (m.tipo_mov='ENT')) or (m.tipo_mov='SAL'))
and m.deposito_mov in (select codigodep from depositos where contenedores = 1 and mostrar = 1)
group by m.deposito_mov,m.fecha_mov,m.tipo_mov, a.codigo, a.descripcion, d.descripcion, d.contenedores"

tonnage_statement="select m.deposito_mov,m.Fecha_Mov,m.tipo_mov, a.codigo as recintocod, a.descripcion as recintodesc, d.descripcion as nombredepo, sum(bultos) as bultos, sum(peso_bruto) as peso
FROM  toneladasidx m, aduanas a, depositos d
where m.deposito_mov in (1,2,3,4,5,6)
and m.fecha_mov>='20180101'
and m.fecha_mov<='20180331'
and ((m.tipo_mov='SAL')
or ( ( (m.operacion_ingreso<>'F') and (m.operacion_ingreso<>'A') and (m.operacion_ingreso<>'0'))
and (m.tipo_mov='ENT')))
AND (m.deposito_mov = d.codigodep)
AND (d.codigoad = a.codigo)
AND m.deposito_mov in (select codigodep from depositos where  toneladas = 1 and mostrar = 1)
group by m.deposito_mov,m.fecha_mov,m.tipo_mov, a.codigo, a.descripcion, d.descripcion"

by_deposit_and_day="(deposito_mov=? AND fecha_mov>? AND fecha_mov<?)"
plans=(
  "the container statement reads movements by deposit and day from the index alone|$container_statement|COVERING INDEX Fila_Movimiento_deposito_fecha $by_deposit_and_day"
  "the container statement reads containers by movement from the index alone|$container_statement|COVERING INDEX Fila_Contenedor_movimiento (codigo_Mov=?)"
  "the tonnage statement reads movements by deposit and day from the index alone|$tonnage_statement|COVERING INDEX toneladasidx_deposito_fecha $by_deposit_and_day"
)
for plan in "${plans[@]}"; do
  rule="${plan%%|*}"
  rest="${plan#*|}"
  found="$(sql "$dir/tiny.db" "explain query plan ${rest%|*}")"
  if [[ "$found" == *"${rest##*|}"* ]]; then report ok "$rule"; else report fail "$rule" "plan: $found"; fi
done

echo "$((number - failed)) of $number checks passed"
[ "$failed" -eq 0 ]
