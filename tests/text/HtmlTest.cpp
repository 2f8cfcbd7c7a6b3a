#include "support/text/Html.h"
#include <gtest/gtest.h>
