// Where screenshots go: beside the garden file, named by the local time they were taken.
#pragma once

#include <ctime>
#include <string>

// directory/garden-YYYYMMDD-HHMMSS.png for `when`, or with -2, -3 ... before ".png" when that
// name is taken (several shots within a second).
std::string freeScreenshotPath(const std::string& directory, std::time_t when);
