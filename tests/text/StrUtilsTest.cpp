#include "support/text/StrUtils.h"
#include <gtest/gtest.h>
