#pragma once

#include <string>

#include "app/module/Settings.h"

// What the lines about a persistent process's start and its reading of the
// settings again say after the event: the version, the mode, the process
// id and the settings, without secrets:
// the data source, the user, whether a password is set and by which
// setting (never the password or its file's text), the limits, the slot
// folder and whether the status paths are on.
std::string ProcessSettingsText(const TSettings& settings);
