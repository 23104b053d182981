/*
 * Hands the host a new editor bound to this processor.
 */
#include "editor/PluginEditor.h"

juce::AudioProcessorEditor* OndrelAudioProcessor::createEditor()
{
    return new OndrelAudioProcessorEditor (*this);
}
