#pragma once

#include "model/StringList.h"

// Replaces parameter markers in `sql`, in place. For each entry of `params`
// ("name=value"), in list order, every ":name" in every line is replaced,
// ignoring ASCII case, by the value of the first entry with that name. Values
// go in as they are: nothing is quoted. Names are not delimited, so with the
// entries "d=1" and "desde=2" the marker ":desde" becomes "1esde"; an entry
// without "=" has the empty name and replaces every ":".
void Sustituyo_parametros(TStringList& sql, const TStringList& params);
