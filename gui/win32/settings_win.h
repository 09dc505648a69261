#pragma once
// The settings file as the window uses it: location, start-up load and saves.
#include <windows.h>

#include <string>

#include "main_window_state.h"
#include "settings.h"

// Computed anew at every call from LOCALAPPDATA and the program's own path;
// creates the folder under LOCALAPPDATA.
std::string settingsFilePath();
InputPaths loadSettings();
bool writeSettingsVerified(const InputPaths& paths, std::string& error);

InputPaths readPathBoxes(const MainWindowState& state);
void saveSettingsIfChanged(MainWindowState& state, const std::string& reason);

// Window creation: fills the path boxes from the file and logs the outcome.
void loadSettingsAtStartup(MainWindowState& state);
