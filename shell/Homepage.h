// SPDX-License-Identifier: MIT
// The address that Info > "Brightwander Homepage" opens in the web browser;
// a build setting (the CMake cache variable NIBBLET_HOMEPAGE). Empty when the
// build names none: the browser then gets the user's guide.
#pragma once

extern const char* const homepage;
