#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// JUCE's message manager and desktop exist for the whole test run, as they do in a host.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    return result;
}
