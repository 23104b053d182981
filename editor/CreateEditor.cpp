#include "engine/PluginProcessor.h"

juce::AudioProcessorEditor* OndrelAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}
