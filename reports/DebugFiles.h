#pragma once

#include "model/StringList.h"

// Saves a report statement to `fileName` in the folder named by
// WSXML_DEBUG_DIR, replacing an earlier file. Raises std::runtime_error when
// the setting is missing or the file cannot be written.
void GuardoSentencia(const TStringList& sql, const char* fileName);
