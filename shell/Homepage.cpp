// SPDX-License-Identifier: MIT
#include "Homepage.h"

#ifndef NIBBLET_HOMEPAGE
// Used only when the build does not define the macro itself.
#define NIBBLET_HOMEPAGE ""
#endif

const char* const homepage = NIBBLET_HOMEPAGE;
