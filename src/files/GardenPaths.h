// Where the garden keeps its files: the XDG data directory when the user names none, and
// the directories a file path needs.
#pragma once

#include <string>

// $XDG_DATA_HOME/affect-garden, else $HOME/.local/share/affect-garden; "" when neither
// variable names an absolute directory (the XDG rule: relative paths are ignored).
std::string gardenDataDirectory();

// The garden file saved at exit and while the garden changes: <data directory>/garden.agf,
// or "" when there is no data directory.
std::string defaultGardenFilePath();

// The directory part of a file path ("." for a bare file name), for files kept beside it.
std::string directoryOf(const std::string& path);

// Makes the directory and any missing parents; false with a one-line reason in *error.
bool makeDirectories(const std::string& directory, std::string* error);
