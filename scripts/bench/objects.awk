# Sums the self cost (the first event, instructions) of a callgrind profile by
# object file and prints "instructions object" lines, the object without its
# folder. The profile's names may be compressed: "(id) name" defines an id,
# "(id)" uses it. The cost line after a calls= line is the inclusive cost of
# that call, which the callee's own lines count already.
function name_of(spec,    id, rest) {
  if (spec ~ /^\([0-9]+\)/) {
    id = substr(spec, 2, index(spec, ")") - 2)
    rest = substr(spec, index(spec, ")") + 1)
    sub(/^ /, "", rest)
    if (rest != "") names[id] = rest
    return names[id]
  }
  return spec
}
/^ob=/ { object = name_of(substr($0, 4)); next }
/^cob=/ { name_of(substr($0, 5)); next }
/^calls=/ { skip = 1; next }
/^[0-9+*-]/ {
  if (skip) { skip = 0; next }
  sum[object] += $2
}
END { for (o in sum) { n = o; sub(/.*\//, "", n); total[n] += sum[o] } for (n in total) printf "%.0f %s\n", total[n], n }
