# shellcheck shell=bash
# Sourced by the end-to-end tests: checks of a report's XML document, the
# answer of the last request (cases.sh), for the checks of a case.
#
#   xml_report KIND            the shape every report document has, its
#                              schema (docs/schema/report.xsd) included;
#                              KIND "T" (tonnage) or "C" (containers)
#   xml_catalogue              the catalogue's shape (catalogue.xsd)
#   xpath EXPRESSION           the value of an XPath expression over the
#                              document (empty for no node)
#   xpath_list EXPRESSION      the text nodes it selects, separated by blanks
#   expect_none EXPRESSION WHY fails the case when the expression selects
#                              any node
#   expect_values RULE...      rules "what | expression | expected value"

# The answer as an XML document: the body has no XML declaration and is read
# as the Windows-1252 it is.
document() {
  local file="$E2E_ANSWER/document.xml"
  [ -e "$file" ] || { printf '<?xml version="1.0" encoding="windows-1252"?>\n'; cat "$E2E_BODY"; } >"$file"
  echo "$file"
}

# The value of an XPath expression over the document (empty for no node).
xpath() { xmllint --xpath "$1" "$(document)" 2>/dev/null || true; }

# The text nodes an XPath expression selects, separated by one space.
xpath_list() { xpath "$1" | tr '\n' ' ' | sed 's/ $//'; }

expect_none() {
  local count
  count="$(xpath "count($1)")"
  [ "$count" = 0 ] || e2e_fail "$count nodes of $1 ($2)"
}

# Rules "what | XPath expression | expected value", evaluated in one run of
# xmllint; the expressions must not hold "|".
expect_values() {
  local rule joined="" what expression expected values i=0
  local -a results
  for rule in "$@"; do
    IFS='|' read -r -d '' what expression expected <<<"$rule" || true
    joined+="string($expression), '|', "
  done
  values="$(xpath "concat($joined '')")"
  IFS='|' read -ra results <<<"$values"
  for rule in "$@"; do
    IFS='|' read -r -d '' what expression expected <<<"$rule" || true
    expected="$(e2e_trim "$expected")"
    [ "${results[i]:-}" = "$expected" ] || e2e_fail "$(e2e_trim "$what"): \"${results[i]:-}\", expected \"$expected\""
    i=$((i + 1))
  done
}

E2E_SCHEMAS="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../docs/schema" && pwd)"

# Fails the case unless the body, decoded from Windows-1252, is valid by the
# schema SCHEMA (a file of docs/schema).
valid_by_schema() {
  local lint
  if ! lint="$(iconv -f WINDOWS-1252 -t UTF-8 "$E2E_BODY" | xmllint --noout --schema "$E2E_SCHEMAS/$1" - 2>&1)"; then
    e2e_fail "not valid by docs/schema/$1: $lint"
  fi
}

# The shape every report document has; KIND "T" or "C" picks the quantities
# of the movements and totals.
xml_report() {
  local kind="$1" lint name json
  if ! lint="$(xmllint --noout "$(document)" 2>&1)"; then
    e2e_fail "not well-formed XML read as windows-1252: $lint"
    return 0
  fi
  valid_by_schema report.xsd
  head -c 7 "$E2E_BODY" | cmp -s - <(printf '<xml>\r\n') || e2e_fail "the body does not begin with <xml> and CR LF"
  tail -c 8 "$E2E_BODY" | cmp -s - <(printf '</xml>\r\n') || e2e_fail "the body does not end with </xml> and CR LF"
  local digits="'0123456789', '9999999999'"
  local rules=(
    "enclosures are there | count(/xml/Recinto) > 0 | true"
    "/xml holds enclosures, then json, Query1, Query2
      | concat(count(/xml/*) = count(/xml/Recinto) + 3, ' ', name(/xml/*[last()-2]), ' ', name(/xml/*[last()-1]),
               ' ', name(/xml/*[last()])) | true json Query1 Query2"
    "the times are hh:nn:ss | concat(translate(/xml/Query1, $digits), ' ', translate(/xml/Query2, $digits))
      | 99:99:99 99:99:99"
    "enclosures are Codigo, Nombre, deposits, Totales
      | count(/xml/Recinto[not(*[1][self::Codigo] and *[2][self::Nombre] and *[last()][self::Totales])]) | 0"
    "deposits begin with Codigo, Nombre, Bruto, Boxes, Teus
      | count(//Deposito[not(*[1][self::Codigo] and *[2][self::Nombre] and *[3][self::Bruto] and *[4][self::Boxes]
                             and *[5][self::Teus])]) | 0"
    "movement types are ENT, SAL, TOT | count(//Movimiento[not(Tipo='ENT' or Tipo='SAL' or Tipo='TOT')]) | 0"
    "TOT ends every period | count(//Deposito/Periodo[Movimiento][Movimiento[last()]/Tipo != 'TOT']) | 0"
  )
  if [ "$kind" = T ]; then
    rules+=(
      "tonnage movements hold Bruto only | count(//Movimiento[not(Bruto) or Boxes or Teus]) | 0"
      "tonnage totals hold Ent and Sal | count(//Totales/Periodo[not(Ent and Sal) or EntBoxes]) | 0"
    )
  else
    rules+=(
      "container movements hold Boxes and Teus | count(//Movimiento[not(Boxes and Teus) or Bruto]) | 0"
      "container totals hold EntBoxes, SalBoxes, EntTeus, SalTeus
        | count(//Totales/Periodo[not(EntBoxes and SalBoxes and EntTeus and SalTeus) or Ent]) | 0"
    )
  fi
  expect_values "${rules[@]}"
  json="$(xpath 'string(/xml/json)')"
  while IFS= read -r name; do
    [[ "$json" == *"\"$name\": {"* ]] || e2e_fail "json lacks the enclosure \"$name\""
  done < <(xpath '/xml/Recinto/Nombre/text()')
}

# The catalogue's shape: its schema, and its body's first and last lines.
xml_catalogue() {
  valid_by_schema catalogue.xsd
  head -c 12 "$E2E_BODY" | cmp -s - <(printf '<catalogo>\r\n') || e2e_fail "the body does not begin with <catalogo> and CR LF"
  tail -c 13 "$E2E_BODY" | cmp -s - <(printf '</catalogo>\r\n') || e2e_fail "the body does not end with </catalogo> and CR LF"
}
