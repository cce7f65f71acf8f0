#include "plugin/Params.h"
#include <gtest/gtest.h>
TEST (Params, Placeholder) { EXPECT_EQ (Params::widthToText (100.0f, 0), "100%"); }
