// The address that Info > "Brightwander Homepage" opens in the web browser;
// a build setting (the CMake cache variable NIBBLET_HOMEPAGE).
#pragma once

extern const char* const homepage;
