/*
 * Checks that the processor constructs and reports its expected name.
 */
#include "engine/PluginProcessor.h"
#include <gtest/gtest.h>
TEST (Smoke, Constructs) { OndrelAudioProcessor p; EXPECT_EQ (p.getName(), "Ondrel"); }
