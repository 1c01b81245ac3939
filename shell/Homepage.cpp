/*
 * Falls back to a default address when the build defines none.
 */
#include "Homepage.h"

#ifndef NIBBLET_HOMEPAGE
#define NIBBLET_HOMEPAGE "https://nibblet.invalid/"
#endif

const char* const homepage = NIBBLET_HOMEPAGE;
