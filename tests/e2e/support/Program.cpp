// SPDX-License-Identifier: MIT
#include "Program.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace e2e {

// Copies two environment values into the caller's strings, filled in even on failure, and checks
// each with access; the expectations only record a failure, so the caller must stop on false.
bool FindProgram(std::string* binary, std::string* openWith)
{
    *binary = Getenv("NIBBLET_BINARY");
    *openWith = Getenv("NIBBLET_OPEN_WITH");
    EXPECT_EQ(access(binary->c_str(), X_OK), 0) << "NIBBLET_BINARY: '" << *binary << "'";
    EXPECT_EQ(access(openWith->c_str(), X_OK), 0) << "NIBBLET_OPEN_WITH: '" << *openWith << "'";
    return access(binary->c_str(), X_OK) == 0 && access(openWith->c_str(), X_OK) == 0;
}

}  // namespace e2e
