#include "decode/charset.hpp"

#include <gtest/gtest.h>
